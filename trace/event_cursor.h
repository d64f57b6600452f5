#pragma once
#include <cstdint>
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
    std::uint64_t number = 0;        // an unsigned field: a step of the clock, ms, bytes, a count
    std::int64_t signedNumber = 0;   // a key, seconds, an exit status
    std::uint64_t limit = 0;         // the most bytes a file read takes
    std::uint8_t code = 0;           // a flag, an outcome, what a log check found
    std::string_view text;           // a path
    std::string_view reason;
    std::span<const std::uint8_t> bytes;
};

// The events of a trace one after the other, the repeats of a port access
// given as that many accesses. Any field that breaks the format's bounds
// leaves the cursor damaged at that event, with no event more.
class EventCursor {
public:
    explicit EventCursor(std::span<const std::uint8_t> events) : source_(events) {}

    // False at the end of the events, or once they are damaged.
    bool Next(Event& event);
    bool Damaged() const { return damaged_; }

private:
    bool Decode(Event& event);
    std::string_view Text() {
        const std::span<const std::uint8_t> bytes = source_.Bytes(kMaxTextBytes);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    ByteSource source_;
    Event lastPort_;
    bool havePort_ = false;
    std::uint64_t repeatsLeft_ = 0;
    bool damaged_ = false;
};

}  // namespace trace
