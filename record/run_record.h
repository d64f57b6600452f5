#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc_identity.h"

namespace record {

// What the service record of a run holds, gathered by the run and written
// as one line of JSON by RecordLine. Texts from outside (the drive's
// answers, file names, the command line) are kept as they came.

// 2: texts from outside are kept as RecordText keeps them; 1 kept them by a
// rule that gave some byte strings the same text.
inline constexpr int kRecordFormat = 2;
inline constexpr int kFirstRecordFormat = 1;

// The channel a position is on, kept where the run had more than the
// legacy pair (whose labels name it already).
struct ChannelFacts {
    std::string kind;                   // "legacy", "pci", "pnp" or "named"
    std::string name;                   // as the screen showed it: "PCI 03:00.0 #1"
    std::optional<std::string> source;  // the PCI address or the PnP device and id
    std::uint16_t commandBase = 0;
    std::uint16_t controlPort = 0;
    bool interruptMasked = false;  // nIEN written before its first command
};

struct ProbedPosition {
    std::string label;                   // "IDE #1 Master", "PCI 03:00.0 #1 Slave"
    std::string kind;                    // "cd-rom", "other" (answered, not a CD-ROM device) or "none"
    std::optional<int> deviceType;       // when it answered
    std::optional<std::string> model;    // vendor and product, as the screen shows them
    std::optional<std::string> version;  // the firmware version it reports
    std::optional<ChannelFacts> channel;
};

struct DriveFacts {
    int position = 0;
    std::optional<std::string> model;  // empty when the chosen position did not answer
    std::optional<std::string> version;
};

struct ChipFacts {
    std::uint8_t maker = 0;
    std::uint8_t device = 0;
    std::string name;
    std::string mode;  // "page-write" or "erase-then-byte"
};

struct ImageFacts {
    std::string source;  // "embedded" or the --image file
    std::uint32_t bytes = 0;
    std::uint16_t checksum = 0;
    std::string sha256;
};

struct BackupFacts {
    std::string path;
    std::uint32_t bytes = 0;
    std::string sha256;
};

struct VerifyDifference {
    std::uint32_t address = 0;
    std::uint8_t expected = 0;
    std::uint8_t found = 0;
};

struct VerifyFacts {
    bool matches = false;
    std::optional<VerifyDifference> firstDifference;
};

struct ChunkRetry {
    std::uint32_t address = 0;
    int extraAttempts = 0;
};

struct OutcomeFacts {
    std::optional<int> code;  // none: no error
    std::string message;
    int status = 0;
};

// The run's trace (--trace), as it ended before the end record.
struct TraceFacts {
    std::uint64_t bytes = 0;
    std::string sha256;
    std::optional<std::uint64_t> stopsAtEvent;  // where it stops short, when its writing failed
};

// The end record's part.
struct RunEnd {
    std::optional<std::vector<ProbedPosition>> positions;  // none: no probe
    std::optional<VerifyFacts> verify;
    std::vector<ChunkRetry> retries;
    bool stopRequestHeld = false;
    OutcomeFacts outcome;
    double elapsedSeconds = 0;
    std::string notes;
    std::optional<TraceFacts> trace;  // none: the run made no trace
};

struct RunRecord {
    std::string run;
    std::string time;  // ISO 8601, UTC
    std::string version;
    std::string task;  // "upgrade", "read" or "verify"
    std::vector<std::string> options;
    platform::PcFacts pc;
    std::optional<std::string> stick;  // the volume serial of the stick the log is on
    std::optional<DriveFacts> drive;
    std::optional<ChipFacts> chip;
    std::optional<ImageFacts> image;
    std::optional<BackupFacts> backup;
    std::optional<std::string> trace;  // the --trace file
    std::optional<RunEnd> end;  // none: the start record
};

}  // namespace record
