#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "trace/event_cursor.h"

namespace trace {

// The replay's port accesses as text, in the lines of a scenario's trace
// output, each phase of the drive's dialogue marked where it begins. A group
// of the trace is written once, with the times it came: the text grows with
// the trace's own size, not with the events its groups stand for.
class TextTrace {
public:
    explicit TextTrace(std::ostream& out);

    // A port access the replay took, at the time given.
    void Access(const Event& event, std::uint64_t atNs);
    // The access just given begins a phase.
    void Phase(std::string_view described);
    // Writes what is held back; the replay has ended.
    void Flush();

private:
    struct Line {
        std::uint64_t atNs;
        Tag tag;
        std::uint16_t port;
        std::uint16_t value;
    };

    void Write(const Line& line, std::uint64_t times = 1);
    void WriteHeld();
    // The group's rounds are over; whole: its last round ended too.
    void EndGroup(bool whole);

    std::ostream& out_;
    // The last access as the trace holds it: a group of that one access
    // puts its count on its line.
    std::optional<Line> held_;
    std::uint64_t group_ = 0;  // the group being taken, 0 for none
    std::uint64_t round_ = 0;
    std::uint64_t rounds_ = 0;          // its rounds taken whole
    std::size_t roundAccesses_ = 0;     // the accesses of a round, once one has ended
    std::vector<Line> partial_;         // the round being taken
};

}  // namespace trace
