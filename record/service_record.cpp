#include "record/service_record.h"

#include <chrono>
#include <cstdio>

#include "app/closing_notes.h"
#include "app/entry.h"
#include "app/firmware_upgrader.h"
#include "record/history.h"
#include "record/record_json.h"
#include "record/sha256.h"

namespace record {

using app::ErrorCode;
using app::FileNote;
using app::kErrorMessages;
using app::kErrorOpenOutputFile;
using app::Options;
using app::Task;
using app::FirmwareImage;
using app::FirmwareUpgrader;
using app::kProgramVersion;

namespace {

// By ide::ChannelKind.
constexpr std::array<std::string_view, 4> kChannelKindNames = {"legacy", "pci", "pnp", "named"};

constexpr std::array<std::string_view, 3> kTaskNames = {"upgrade", "read", "verify"};

std::string IsoTime(std::int64_t unixSeconds) {
    using namespace std::chrono;
    const sys_seconds time{seconds{unixSeconds}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string VersionText() {
    char text[16];
    std::snprintf(text, sizeof text, "%4.2f", static_cast<double>(kProgramVersion));
    return text;
}

ChannelFacts ChannelOf(const ide::IdeChannel& channel) {
    ChannelFacts facts{std::string(kChannelKindNames[static_cast<std::size_t>(channel.kind)]),
                       std::string(channel.name.View()), std::nullopt, channel.commandBase, channel.controlPort,
                       channel.setNien};
    if (!channel.source.View().empty()) facts.source = std::string(channel.source.View());
    return facts;
}

ProbedPosition Probed(const ide::ChannelList& channels, ide::IdePosition position,
                      const std::optional<ide::DriveInfo>& answer) {
    const ide::IdeChannel& channel = channels.OfPosition(position);
    const std::string role = position % ide::kPositionsPerChannel == 0 ? " Master" : " Slave";
    ProbedPosition probed{std::string(channel.name.View()) + role, "none", {}, {}, {}, {}};
    if (!channels.LegacyOnly()) probed.channel = ChannelOf(channel);
    if (!answer) return probed;
    probed.kind = answer->deviceType == ide::kDeviceTypeCdrom ? "cd-rom" : "other";
    probed.deviceType = answer->deviceType;
    probed.model = answer->model;
    probed.version = answer->firmwareVersion;
    return probed;
}

std::optional<DriveFacts> Drive(const FirmwareUpgrader& upgrader) {
    if (upgrader.takenPosition < 0) return std::nullopt;
    DriveFacts drive{upgrader.takenPosition, {}, {}};
    if (upgrader.chosenDriveInfo) {
        drive.model = upgrader.chosenDriveInfo->model;
        drive.version = upgrader.chosenDriveInfo->firmwareVersion;
    }
    return drive;
}

std::optional<ChipFacts> Chip(const FirmwareUpgrader& upgrader) {
    if (!upgrader.chipIdentified) return std::nullopt;
    const flash::FlashChipEntry& chip = flash::FlashChipTable[upgrader.chipIndex];
    return ChipFacts{chip.manufacturerId, chip.deviceId, std::string(chip.name),
                     upgrader.chipMode == flash::kModePageWrite ? "page-write" : "erase-then-byte"};
}

std::optional<BackupFacts> Backup(const FirmwareUpgrader& upgrader) {
    if (!upgrader.backupMade) return std::nullopt;
    return BackupFacts{std::string(upgrader.saveFile), upgrader.backupBytes, upgrader.backupSha256};
}

// Whether the log can be appended to; a log made by this run is a new file,
// whose name and folder are checked as those of a backup are.
// A file of another kind is not made a log by appending to it.
platform::ServiceLog::Check CheckLogText(platform::FileStore& files, std::string_view path) {
    using Found = platform::ServiceLog::Found;
    using Outcome = platform::FileStore::Outcome;
    std::vector<std::uint8_t> bytes;
    const platform::FileStore::Result read = files.ReadWholeFile(path, kMaxLogBytes, bytes);
    if (read.outcome == Outcome::TooLarge) return {Found::Refused, "it holds more than 64 MiB: begin a new log"};
    if (read.outcome != Outcome::Done) return {Found::Refused, read.reason};
    if (!HoldsALog(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        return {Found::Refused, "it is not a log of 73KV --log: it holds no record"};
    }
    return {Found::Appendable, {}};
}

platform::ServiceLog::Check CheckLogFile(platform::ServiceRecords* records, platform::FileStore& files,
                                         std::string_view path) {
    using Found = platform::ServiceLog::Found;
    platform::ServiceLog::Check check{Found::Refused, "this PC keeps no service record"};
    if (records != nullptr) check = records->log.CheckExisting(path);
    if (check.found == Found::Appendable) check = CheckLogText(files, path);
    // A log made by this run is a new file: its name and folder are checked
    // as those of a backup are.
    if (check.found == Found::Nothing) {
        const platform::FileStore::Result target = files.CheckNewFileTarget(path);
        check = {target.outcome == platform::FileStore::Outcome::Done ? Found::Appendable : Found::Refused,
                 target.reason};
    }
    return check;
}

// What every record of a run holds, whatever the run did.
RunRecord RunOf(platform::ServiceRecords& records, const Options& options, std::span<const std::string_view> args,
                std::string run) {
    RunRecord record;
    record.run = std::move(run);
    record.time = IsoTime(records.stamp.UnixSeconds());
    record.version = VersionText();
    record.task = std::string(kTaskNames[static_cast<std::size_t>(options.task)]);
    for (std::size_t i = 1; i < args.size(); ++i) record.options.emplace_back(args[i]);
    record.pc = records.pc.Describe();
    if (!options.stickSerial.empty()) record.stick = std::string(options.stickSerial);
    return record;
}

}  // namespace

ServiceRecord::ServiceRecord(platform::Platform& platform, const Options& options,
                             std::span<const std::string_view> args, const std::string& notes)
    : platform_(platform), options_(options), args_(args), notes_(notes) {
    // A run without a log reads nothing more than before.
    if (options_.logFile.empty() || platform_.records == nullptr) return;
    run_ = platform_.records->stamp.NewRunId();
    startHundredths_ = platform_.clock.NowHundredths();
}

std::optional<ErrorCode> ServiceRecord::CheckLog() {
    if (options_.logFile.empty()) return std::nullopt;
    const platform::ServiceLog::Check check = CheckLogFile(platform_.records, platform_.files, options_.logFile);
    if (check.found == platform::ServiceLog::Found::Appendable) return std::nullopt;
    run_.clear();  // the run is refused with nothing written
    platform_.process.AddClosingNote(FileNote("cannot write the service record to", options_.logFile, check.reason));
    return kErrorOpenOutputFile;
}

void ServiceRecord::SetImage(const FirmwareImage& image) {
    if (options_.task == Task::Read) return;
    const std::optional<std::uint32_t> length = ImageLength(image);
    if (!length) return;
    image_ = ImageFacts{options_.imageFile.empty() ? "embedded" : std::string(options_.imageFile), *length,
                        ImageChecksum(image, *length), Sha256Hex(image.imageData.first(*length))};
}

RunRecord ServiceRecord::Gather(const FirmwareUpgrader* upgrader) {
    RunRecord record = RunOf(*platform_.records, options_, args_, run_);
    record.image = image_;
    if (!options_.traceFile.empty()) record.trace = std::string(options_.traceFile);
    if (upgrader != nullptr) {
        record.drive = Drive(*upgrader);
        record.chip = Chip(*upgrader);
        record.backup = Backup(*upgrader);
    }
    return record;
}

bool ServiceRecord::Append(const RunRecord& record) {
    const platform::ServiceLog::Result appended = platform_.records->log.Append(options_.logFile, RecordLine(record));
    failure_ = appended.reason;
    return appended.done;
}

bool ServiceRecord::WriteStart(const FirmwareUpgrader& upgrader) {
    if (run_.empty() || Append(Gather(&upgrader))) return true;
    platform_.process.AddClosingNote(FileNote("cannot write the service record to", options_.logFile, failure_) +
                                     "73KV: so nothing on the flash chip was changed.\n");
    return false;
}

void ServiceRecord::WriteFailureEnd(const FirmwareUpgrader* upgrader, ErrorCode code) {
    WriteEndRecord(upgrader, {code, std::string(kErrorMessages[static_cast<std::size_t>(code)]), ExitStatusFor(code)});
}

void ServiceRecord::WriteEnd(const FirmwareUpgrader& upgrader, std::string_view message, int status) {
    WriteEndRecord(&upgrader, {std::nullopt, std::string(message), status});
}

void ServiceRecord::WriteEndRecord(const FirmwareUpgrader* upgrader, OutcomeFacts outcome) {
    if (run_.empty()) return;
    RunRecord record = Gather(upgrader);
    RunEnd& end = record.end.emplace();
    if (upgrader != nullptr) {
        if (upgrader->probeAnswers) {
            std::vector<ProbedPosition>& positions = end.positions.emplace();
            for (ide::IdePosition p = 0; p < upgrader->channels.PositionCount(); ++p)
                positions.push_back(Probed(upgrader->channels, p, (*upgrader->probeAnswers)[p]));
        }
        end.verify = upgrader->verifyResult;
        end.retries = upgrader->chunkRetries;
    }
    end.stopRequestHeld = platform_.process.StopRequestHeld();
    end.outcome = std::move(outcome);
    end.elapsedSeconds = (platform_.clock.NowHundredths() - startHundredths_) / 100.0;
    // The trace ends here, before the record that names it.
    if (!options_.traceFile.empty() && platform_.trace != nullptr) {
        const platform::RunTrace::Sealed sealed = platform_.trace->Seal(end.outcome.status);
        if (sealed.made) {
            end.trace = TraceFacts{sealed.bytes, sealed.sha256, sealed.stopsAtEvent};
        }
    }
    end.notes = notes_;
    if (Append(record)) return;
    platform_.process.AddClosingNote(FileNote("cannot write the service record's end to", options_.logFile, failure_) +
                                     "73KV: the log lacks how this run ended; the outcome above stands.\n");
}

std::string RecordRefusal(platform::ServiceRecords& records, platform::FileStore& files, const Options& options,
                          std::span<const std::string_view> args, int status, std::string_view reason,
                          std::string_view message) {
    if (options.logFile.empty()) return {};
    const platform::ServiceLog::Check check = CheckLogFile(&records, files, options.logFile);
    if (check.found != platform::ServiceLog::Found::Appendable) {
        return FileNote("cannot write the service record to", options.logFile, check.reason);
    }
    RunRecord record = RunOf(records, options, args, records.stamp.NewRunId());
    RunEnd& end = record.end.emplace();
    end.outcome = {std::nullopt, std::string(reason), status};
    end.notes = std::string(message);
    const platform::ServiceLog::Result appended = records.log.Append(options.logFile, RecordLine(record));
    if (appended.done) return {};
    return FileNote("cannot write the service record to", options.logFile, appended.reason);
}

}  // namespace record
