#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "trace/trace_header.h"

namespace trace {

// A trace file read whole: its header, its events as the whole frames hold
// them, and the file's own size and digest.
struct TraceContents {
    TraceHeader header;
    std::vector<std::uint8_t> contents;  // header and events, joined from the frames
    std::size_t eventsStart = 0;         // where the events begin in contents
    bool cutOff = false;                 // the file ends inside a frame
    std::uint64_t fileBytes = 0;
    std::string sha256;
};

// CutOff: the file ends inside its first frame (or is empty), so that
// nothing of the run can be read; a cut further on is read up to it.
enum class TraceRead : std::uint8_t { Done, NotATrace, UnknownVersion, Damaged, CutOff };

struct TraceReadResult {
    TraceRead outcome = TraceRead::Damaged;
    std::string error;  // for a person, when not Done
    std::optional<TraceContents> trace;
};

// Reads a file of anyone's making, holding it to the bounds of the format:
// its contents are held in memory once, at most kMaxContentBytes.
TraceReadResult ReadTrace(std::span<const std::uint8_t> file);

}  // namespace trace
