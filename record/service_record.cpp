/*
 * Appends JSON lines about a run to the log that the command line named. CheckLog comes first, as
 * it also settles whether this run has to create the log. WriteStart and WriteEnd then gather the
 * same basic facts afresh, and the end record adds the outcome, the sealed trace and the closing
 * notes. The run id doubles as the switch: while it is empty, neither of them writes anything. A
 * run refused before it began goes through RecordRefusal instead, which checks, builds and appends
 * in one call and returns its failure as text.
 */
#include "record/service_record.h"

#include <chrono>
#include <cstdio>

#include "platform/file_note.h"
#include "record/history.h"
#include "record/record_json.h"

namespace record {

using platform::FileNote;

namespace {

// Rounds down to the day rather than towards zero, so the time of day is never negative. 86461
// gives day 1 with 61 seconds left, 1970-01-02T00:01:01Z; -1 gives day -1 with 86399 seconds left,
// 1969-12-31T23:59:59Z.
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

// Whether the log can be appended to; a log made by this run is a new file,
// whose name and folder are checked as those of a backup are.
// A file of another kind is not made a log by appending to it.
platform::ServiceLog::Check CheckLogText(platform::FileStore& files, std::string_view path) {
    using Found = platform::ServiceLog::Found;
    using Outcome = platform::FileStore::Outcome;
    std::vector<std::uint8_t> bytes;
    const platform::FileStore::Result read = files.ReadWholeFile(path, kMaxLogBytes, bytes);
    // The size in this text is written out by hand and has to change along with kMaxLogBytes.
    if (read.outcome == Outcome::TooLarge) return {Found::Refused, "it holds more than 64 MiB: begin a new log"};
    if (read.outcome != Outcome::Done) return {Found::Refused, read.reason};
    if (!HoldsALog(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        return {Found::Refused, "it is not a log of 73KV --log: it holds no record"};
    }
    return {Found::Appendable, {}};
}

// newFile: nothing is there yet, and the run makes the log.
platform::ServiceLog::Check CheckLogFile(platform::ServiceRecords* records, platform::FileStore& files,
                                         std::string_view path, bool& newFile) {
    using Found = platform::ServiceLog::Found;
    platform::ServiceLog::Check check{Found::Refused, "this PC keeps no service record"};
    // Each step replaces the verdict of the one before. Without records the refusal above stands,
    // an existing file must also pass the text check, and Nothing is turned into Appendable or
    // Refused below, so callers need to test for Appendable alone.
    if (records != nullptr) check = records->log.CheckExisting(path);
    if (check.found == Found::Appendable) check = CheckLogText(files, path);
    newFile = check.found == Found::Nothing;
    // A log made by this run is a new file: its name and folder are checked
    // as those of a backup are.
    if (newFile) {
        const platform::FileStore::Result target = files.CheckNewFileTarget(path);
        check = {target.outcome == platform::FileStore::Outcome::Done ? Found::Appendable : Found::Refused,
                 target.reason};
    }
    return check;
}

// What every record of a run holds, whatever the run did.
RunRecord RunOf(platform::ServiceRecords& records, const RunAsked& asked, std::span<const std::string_view> args,
                std::string run) {
    RunRecord record;
    record.run = std::move(run);
    record.time = IsoTime(records.stamp.UnixSeconds());
    record.version = asked.version;
    record.task = std::string(asked.task);
    // Starts at 1 to leave out the first word of the command line; with no words at all the loop
    // does not run.
    for (std::size_t i = 1; i < args.size(); ++i) record.options.emplace_back(args[i]);
    record.pc = records.pc.Describe();
    if (!asked.stickSerial.empty()) record.stick = std::string(asked.stickSerial);
    return record;
}

}  // namespace

// args and notes are kept as a span and a reference, not copied, so what they refer to must
// outlive this object.
ServiceRecord::ServiceRecord(platform::Platform& platform, RunAsked asked, std::span<const std::string_view> args,
                             const std::string& notes)
    : platform_(platform), asked_(std::move(asked)), args_(args), notes_(notes) {
    // A run without a log reads nothing more than before.
    if (asked_.logFile.empty() || platform_.records == nullptr) return;
    // A run id exists only where records does, which is why Gather and Append may use the records
    // pointer unchecked once run_ is known to be filled.
    run_ = platform_.records->stamp.NewRunId();
    startHundredths_ = platform_.clock.NowHundredths();
}

// Has to run before the first append, since it sets logNew_, which tells the platform whether the
// file is still to be made.
bool ServiceRecord::CheckLog() {
    if (asked_.logFile.empty()) return true;
    const platform::ServiceLog::Check check =
        CheckLogFile(platform_.records, platform_.files, asked_.logFile, logNew_);
    if (check.found == platform::ServiceLog::Found::Appendable) return true;
    run_.clear();  // the run is refused with nothing written
    platform_.process.AddClosingNote(FileNote("cannot write the service record to", asked_.logFile, check.reason));
    return false;
}

void ServiceRecord::SetImage(const ImageFacts& image) { image_ = image; }

RunRecord ServiceRecord::Gather(const RunFacts& facts) {
    RunRecord record = RunOf(*platform_.records, asked_, args_, run_);
    record.image = image_;
    if (!asked_.traceFile.empty()) record.trace = std::string(asked_.traceFile);
    record.drive = facts.drive;
    record.chip = facts.chip;
    record.backup = facts.backup;
    return record;
}

bool ServiceRecord::Append(const RunRecord& record) {
    // logNew_ is cleared only after a successful append. The end record then goes to the existing
    // file, while a failed first append leaves the log marked as new for the next try.
    const platform::ServiceLog::Result appended =
        platform_.records->log.Append(asked_.logFile, RecordLine(record), logNew_);
    failure_ = appended.reason;
    if (appended.done) logNew_ = false;
    return appended.done;
}

bool ServiceRecord::WriteStart(const RunFacts& facts) {
    // True also when no log was asked for; only a failed append gives false, and the caller must
    // then leave the chip alone, as the note promises.
    if (run_.empty() || Append(Gather(facts))) return true;
    platform_.process.AddClosingNote(FileNote("cannot write the service record to", asked_.logFile, failure_) +
                                     "73KV: so nothing on the flash chip was changed.\n");
    return false;
}

void ServiceRecord::WriteEnd(const RunFacts& facts, OutcomeFacts outcome) {
    if (run_.empty()) return;
    RunRecord record = Gather(facts);
    // Filling end is what sets this record apart from a start record, which leaves it empty.
    RunEnd& end = record.end.emplace();
    end.positions = facts.positions;
    end.verify = facts.verify;
    end.retries = facts.retries;
    end.stopRequestHeld = platform_.process.StopRequestHeld();
    end.outcome = std::move(outcome);
    // From 1000 to 1250 hundredths gives 2.5 seconds; dividing by 100.0 keeps the fraction.
    end.elapsedSeconds = (platform_.clock.NowHundredths() - startHundredths_) / 100.0;
    // The trace ends here, before the record that names it.
    if (!asked_.traceFile.empty() && platform_.trace != nullptr) {
        // Seal is given the final status, so the outcome must be in place by now. When no seal is
        // made, end.trace stays empty.
        const platform::RunTrace::Sealed sealed = platform_.trace->Seal(end.outcome.status);
        if (sealed.made) {
            end.trace = TraceFacts{sealed.bytes, sealed.sha256, sealed.stopsAtEvent};
        }
    }
    // The notes are copied at this point, so the failure note below cannot be part of the record.
    end.notes = notes_;
    if (Append(record)) return;
    platform_.process.AddClosingNote(FileNote("cannot write the service record's end to", asked_.logFile, failure_) +
                                     "73KV: the log lacks how this run ended; the outcome above stands.\n");
}

// There is no start record to match, so the run id is drawn here, and only after the log has
// passed its check. An empty result means either that no log was asked for or that the record was
// written.
std::string RecordRefusal(platform::ServiceRecords& records, platform::FileStore& files, const RunAsked& asked,
                          std::span<const std::string_view> args, int status, std::string_view reason,
                          std::string_view message) {
    if (asked.logFile.empty()) return {};
    bool newFile = false;
    const platform::ServiceLog::Check check = CheckLogFile(&records, files, asked.logFile, newFile);
    if (check.found != platform::ServiceLog::Found::Appendable) {
        return FileNote("cannot write the service record to", asked.logFile, check.reason);
    }
    RunRecord record = RunOf(records, asked, args, records.stamp.NewRunId());
    RunEnd& end = record.end.emplace();
    end.outcome = {std::nullopt, std::string(reason), status};
    end.notes = std::string(message);
    const platform::ServiceLog::Result appended = records.log.Append(asked.logFile, RecordLine(record), newFile);
    if (appended.done) return {};
    return FileNote("cannot write the service record to", asked.logFile, appended.reason);
}

}  // namespace record
