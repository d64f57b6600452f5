#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/error_codes.h"
#include "app/firmware_image.h"
#include "record/run_record.h"
#include "platform/platform.h"

namespace app {
class FirmwareUpgrader;
}

namespace record {

// The service record of one run (--log FILE): a start record just before
// the chip can change and an end record however the run ends, appended to
// the log through the platform. Without a log it writes nothing.
class ServiceRecord {
public:
    // notes: the closing notes as the run adds them, for the end record.
    ServiceRecord(platform::Platform& platform, const app::Options& options, std::span<const std::string_view> args,
                  const std::string& notes);

    // Before the drive search: whether the log can be written. The error
    // code, with a closing note, when it cannot.
    std::optional<app::ErrorCode> CheckLog();
    // The image the run writes or compares with.
    void SetImage(const app::FirmwareImage& image);
    // False, with a closing note, when the start record could not be written.
    bool WriteStart(const app::FirmwareUpgrader& upgrader);
    // upgrader is null when the run ended before it had one.
    void WriteFailureEnd(const app::FirmwareUpgrader* upgrader, app::ErrorCode code);
    void WriteEnd(const app::FirmwareUpgrader& upgrader, std::string_view message, int status);

private:
    RunRecord Gather(const app::FirmwareUpgrader* upgrader);
    void WriteEndRecord(const app::FirmwareUpgrader* upgrader, OutcomeFacts outcome);
    bool Append(const RunRecord& record);

    platform::Platform& platform_;
    const app::Options& options_;
    std::span<const std::string_view> args_;
    const std::string& notes_;
    std::string run_;
    std::uint32_t startHundredths_ = 0;
    std::optional<ImageFacts> image_;
    std::string failure_;  // the system's words when the last append failed
    bool logNew_ = false;  // the log was not there at the check, and no record is in it yet
};

// A run that the PC refused before it began, with nothing touched (the
// real PC's statuses 3 to 5): its end record alone, when the options name a
// log, with the refusal's status and reason as its outcome and the message
// the user is given as its notes. Empty, or the note for standard error
// when the record cannot be written.
std::string RecordRefusal(platform::ServiceRecords& records, platform::FileStore& files, const app::Options& options,
                          std::span<const std::string_view> args, int status, std::string_view reason,
                          std::string_view message);

}  // namespace record
