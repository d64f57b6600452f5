#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "trace/event_bytes.h"
#include "trace/trace_format.h"

namespace trace {

// One event of a trace, as the format lays out its fields (trace_format.h).
struct Event {
    Tag tag = Tag::End;
    std::uint16_t port = 0;
    std::uint16_t value = 0;
    std::uint8_t code = 0;           // a flag, an outcome, what a log check found
    std::uint64_t number = 0;        // an unsigned field: a step of the clock, ms, bytes, a group's length, a device
    std::int64_t signedNumber = 0;   // a key, seconds, an exit status
    std::uint64_t limit = 0;         // the most bytes a file read takes, a group's count, an inode
    std::string_view text;           // a path
    std::string_view reason;         // a reason, the name of a file not yet made
    std::span<const std::uint8_t> bytes;
    // Expanded from a group: the group's number in the trace, from 1, and the
    // round, from 1 (the events as the trace holds them before it are round
    // 0). 0 and 0 for every other event. A trace stands for at most
    // kMaxEvents, so that both fit.
    std::uint32_t group = 0;
    std::uint32_t round = 0;
};
static_assert(kMaxEvents <= UINT32_MAX, "a group's number and round fit");
// Small enough to be cleared without a string instruction for each event.
static_assert(sizeof(Event) <= 88);

// True for the events a group folds.
bool Foldable(Tag tag);

// The events of a trace one after the other. Expanding, a group gives the
// events it folds, as many times as it says; walking, it is an event of its
// own, so that the trace's shape can be checked without expanding it. Any
// field that breaks the format's bounds leaves the cursor damaged at that
// event, with no event more.
class EventCursor {
public:
    explicit EventCursor(std::span<const std::uint8_t> events, bool expand = true)
        : events_(events), source_(events), expand_(expand) {}

    // False at the end of the events, or once they are damaged.
    bool Next(Event& event);
    bool Damaged() const { return damaged_; }

private:
    bool Decode(ByteSource& source, Event& event);
    bool TakeGroup(const Event& group, std::size_t at);

    std::span<const std::uint8_t> events_;
    ByteSource source_;
    bool expand_;
    // Where the foldable events since the last of another kind begin.
    std::array<std::size_t, kLongestGroup> starts_{};
    std::size_t foldable_ = 0;
    // The group being expanded: its events' bytes and the rounds still to come.
    std::span<const std::uint8_t> group_;
    std::optional<ByteSource> round_;
    std::uint64_t roundsLeft_ = 0;
    std::uint32_t groups_ = 0;
    std::uint32_t roundNumber_ = 0;
    bool damaged_ = false;
};

}  // namespace trace
