#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trace {

// A trace file is zstd frames one after the other. Their contents, joined,
// are the header and then the events, each a tag byte and its fields; a
// frame ends only between two events, so a file cut off mid-frame is read up
// to its last whole frame. Numbers are unsigned LEB128 (signed ones
// zigzag-coded first), a text or a block of bytes its length and then its
// bytes, a port two bytes low first, a byte value one byte, a word two.
// Port accesses, clock reads, waits and the looks for keys and stop
// requests fold into groups; a Group event stands for the events before it
// (since the last event of another kind, tick or group) repeated.

inline constexpr std::string_view kMagic = "73KV trace\n";
// Raised with every change that an older reader cannot read; a reader
// takes its own versions only. A run on the legacy pair alone is written in
// version 1; a run that found more IDE channels in version 2, whose header
// carries them, so that a reader that knows only the legacy pair refuses it.
inline constexpr std::uint8_t kFormatVersion = 1;
inline constexpr std::uint8_t kChannelsFormatVersion = 2;

// Bounds a reader holds any file to: it takes input from anyone.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxContentBytes = std::size_t{512} << 20;
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;
inline constexpr std::size_t kMaxBlockBytes = 1 << 20;
inline constexpr std::size_t kMaxWords = 1024;

// A group folds at most this many events; a trace expands to at most
// kMaxEvents. A run is longest where it waits: at a port access a
// microsecond, a wait of 66 s that runs out (the erase that never ends: 82
// million events; a packet command that the drive never ends, three events
// a poll: about 200 million) ends the run or the drive's search; a run
// that waits out five of them stays within the bound, and a replay of it
// takes some 14 s.
inline constexpr std::size_t kLongestGroup = 24;
inline constexpr std::uint64_t kMaxEvents = std::uint64_t{1} << 30;

// What a writer gathers before it hands a frame over to be compressed.
inline constexpr std::size_t kFrameBytes = 256 * 1024;

enum class Tag : std::uint8_t {
    In8 = 1,               // port, value read
    In16,                  // port, value read
    Out8,                  // port, value written
    Out16,                 // port, value written
    Group,                 // length, count: the length events before, count times more
    Tick,                  // a timer tick handed to the handler here
    NowHundredths,         // the step from the value read before (wrapping)
    NowMicros,             // the step from the value read before (wrapping)
    WaitMs,                // ms
    KeyWaiting,            // 0 or 1
    WaitForKey,            // the most ms asked for, times 2, plus 1 where a key came
    ReadKey,               // key (signed)
    ReadKeyEcho,           // key (signed)
    StopRequested,         // 0 or 1
    HoldStopRequests,      //
    StopRequestHeld,       // 0 or 1
    Allocate,              // bytes asked for, 0 or 1 given
    CheckNewFileTarget,    // path, outcome, reason
    IdentityOf,            // path, 0 or 1 found, then where found: device, inode, name
    CreateNewFile,         // path, bytes: the file store's call begins
    StopAsked,             // the file store asks whether to stop (its answer follows)
    FileCreated,           // outcome, reason: the call ends
    ReadWholeFile,         // path, most bytes, outcome, reason, the bytes read
    LogCheck,              // path, found, reason
    LogAppend,             // path, done (1 or 0), reason
    UnixSeconds,           // seconds (signed)
    TraceOpened,           // path
    TraceFlushed,          // done (1 or 0), reason
    End,                   // the exit status (signed): nothing follows
};
inline constexpr std::uint8_t kLastTag = static_cast<std::uint8_t>(Tag::End);

// For a person: what each event is, in a departure's message.
inline constexpr std::array<std::string_view, kLastTag + 1> kTagNames = {
    "?",
    "in8",
    "in16",
    "out8",
    "out16",
    "a group",
    "a timer tick",
    "a clock read (hundredths)",
    "a clock read (microseconds)",
    "a wait",
    "a look for a key",
    "a wait for a key",
    "a key read",
    "a key read with echo",
    "a look for a stop request",
    "the hold of stop requests",
    "a look for a held stop request",
    "an allocation",
    "a check of a new file's name",
    "a look for what file a name is",
    "the making of a file",
    "the file store's look for a stop request",
    "the end of the making of a file",
    "the reading of a file",
    "a check of the service log",
    "an append to the service log",
    "a read of the date",
    "the opening of the trace",
    "the flush of the trace",
    "the end of the run",
};

// What the first bytes of the contents hold, after kMagic and the version.
// Texts: the program's version; the command line, word count first; the
// PC's identity, a flag "simulated" then vendor, product, board, firmware,
// kernel and scenario, each a presence byte and a text; the run id; the
// carried image, a presence byte, its size text and its bytes (absent when
// the run read its image from a file). Version 2 then holds the channels
// found beyond the legacy pair: their count, and each its kind (a byte,
// as ide::ChannelKind), command block and control port (words), whether
// nIEN is written (a byte), name and source (texts); and last the count of
// channels found that did not fit the list.

}  // namespace trace
