#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "record/run_record.h"

namespace record {

// What the command line asked of a run, as its records tell it. The views
// are into the command line's words, which outlive the run.
struct RunAsked {
    std::string version;           // the program's, "1.30"
    std::string_view task;         // "upgrade", "read" or "verify"
    std::string_view logFile;      // empty: the run keeps no record
    std::string_view imageFile;    // empty: the carried image
    std::string_view traceFile;    // empty: the run makes no trace
    std::string_view stickSerial;  // empty: the log is on no stick
};

// What the run has found so far; all empty before the drive search.
struct RunFacts {
    std::optional<DriveFacts> drive;
    std::optional<ChipFacts> chip;
    std::optional<BackupFacts> backup;
    std::optional<std::vector<ProbedPosition>> positions;  // none: no probe
    std::optional<VerifyFacts> verify;
    std::vector<ChunkRetry> retries;
};

// The service record of one run (--log FILE): a start record just before
// the chip can change and an end record however the run ends, appended to
// the log through the platform. Without a log it writes nothing.
class ServiceRecord {
public:
    // notes: the closing notes as the run adds them, for the end record.
    ServiceRecord(platform::Platform& platform, RunAsked asked, std::span<const std::string_view> args,
                  const std::string& notes);

    // Before the drive search: false, with a closing note, when the log
    // cannot be written.
    bool CheckLog();
    // The image the run writes or compares with.
    void SetImage(const ImageFacts& image);
    // False, with a closing note, when the start record could not be written.
    bool WriteStart(const RunFacts& facts);
    void WriteEnd(const RunFacts& facts, OutcomeFacts outcome);

private:
    RunRecord Gather(const RunFacts& facts);
    bool Append(const RunRecord& record);

    platform::Platform& platform_;
    RunAsked asked_;
    std::span<const std::string_view> args_;
    const std::string& notes_;
    std::string run_;
    std::uint32_t startHundredths_ = 0;
    std::optional<ImageFacts> image_;
    std::string failure_;  // the system's words when the last append failed
    bool logNew_ = false;  // the log was not there at the check, and no record is in it yet
};

// A run that the PC refused before it began, with nothing touched (the
// real PC's statuses 3 to 5): its end record alone, when a log is asked
// for, with the refusal's status and reason as its outcome and the message
// the user is given as its notes. Empty, or the note for standard error
// when the record cannot be written.
std::string RecordRefusal(platform::ServiceRecords& records, platform::FileStore& files, const RunAsked& asked,
                          std::span<const std::string_view> args, int status, std::string_view reason,
                          std::string_view message);

}  // namespace record
