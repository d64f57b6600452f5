#include "record/history.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "ide/ide_channel.h"
#include "ide/ide_port_table.h"
#include "platform/file_note.h"
#include "platform/printable_text.h"
#include "record/ends_before_change.h"
#include "record/record_json.h"

namespace record {

using platform::FileNote;
using platform::Printable;

namespace {

// Columns of a run's line; the outcome column is as wide as its longest
// entry up to its width. The backup's and the trace's names follow on a
// line of their own. The date and where the run came from head the runs
// they share.
constexpr std::size_t kTimeWidth = 8;
constexpr std::size_t kTaskWidth = 7;
constexpr std::size_t kDriveWidth = 16;
constexpr std::size_t kChipWidth = 11;
constexpr std::size_t kSumWidth = 4;
constexpr std::size_t kOutcomeWidth = 20;
constexpr std::size_t kLineWidth = 79;

constexpr std::string_view kCutOff = "cut off";

struct Row {
    std::optional<HistoryRecord> start;
    std::optional<HistoryRecord> end;
    std::size_t unparsedLine = 0;  // set: the row is a line that is no record
    std::size_t log = 0;           // which of the logs it is in
    std::string when;              // the run's time, by which rows are listed
};

enum class Kind : std::uint8_t { Passed, Failed, Stopped, CutOff };

Kind KindOf(const Row& row) {
    if (!row.end) return Kind::CutOff;
    const HistoryRecord& end = *row.end;
    if (!end.code && end.status == 0) return Kind::Passed;
    // A run whose start record is there may have changed the chip.
    return EndedBeforeChange(end.code, end.status) && !row.start ? Kind::Stopped : Kind::Failed;
}

// Cut to width, the cut marked by a "~" at its end (or, fromLeft, at its start).
std::string Fit(std::string text, std::size_t width, bool fromLeft = false) {
    if (text.size() <= width) return text;
    if (width == 0) return {};
    if (fromLeft) {
        text.erase(0, text.size() - (width - 1));
        text.insert(text.begin(), '~');
    } else {
        text.resize(width - 1);
        text.push_back('~');
    }
    return text;
}

std::string Padded(std::string text, std::size_t width) {
    text = Fit(std::move(text), width);
    text.resize(width, ' ');
    return text;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// "ATMEL(AT49F001NT)" is shown as its part name.
std::string ChipText(const std::string& name) {
    const std::size_t open = name.find('(');
    const std::size_t close = name.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        return Printable(name.substr(open + 1, close - open - 1));
    }
    return Printable(name);
}

// The end of the model, where drives of one maker differ, and the firmware
// version: "~DRIVE-73KV 73KV".
std::string DriveText(const HistoryRecord& record) {
    const std::string version = Fit(Trimmed(Printable(record.version)), kDriveWidth / 2);
    const std::size_t room = version.empty() ? kDriveWidth : kDriveWidth - version.size() - 1;
    const std::string model = Fit(Trimmed(Printable(record.model)), room, true);
    return version.empty() ? model : Padded(model, room) + " " + version;
}

std::string OutcomeText(const Row& row) {
    if (!row.end) return std::string(kCutOff);
    if (KindOf(row) == Kind::Passed) return "PASS";
    return Printable(row.end->message);
}

std::string BaseName(const std::string& path) { return Printable(path.substr(path.find_last_of('/') + 1)); }

const HistoryRecord& Shown(const Row& row) { return row.end ? *row.end : *row.start; }

// The date and where the run came from, as the heading of its runs.
std::string Heading(const Row& row) {
    const HistoryRecord& shown = Shown(row);
    const std::string date = shown.time.size() >= 10 ? shown.time.substr(0, 10) : shown.time;
    return Fit(Printable(date + "  " + shown.origin), kLineWidth);
}

// Cut from the middle to width, the cut marked by a "~": a file's name
// keeps its start and its end, where names of runs' files differ.
std::string FitMiddle(std::string text, std::size_t width) {
    if (text.size() <= width || width < 3) return Fit(std::move(text), width);
    const std::size_t head = (width - 1) / 2;
    const std::size_t tail = width - 1 - head;
    return text.substr(0, head) + "~" + text.substr(text.size() - tail);
}

// When the run began, to the second: its start record's time, or its end
// record's less the run's seconds. 2026-12-25T00:50:19Z gives 00:50:19.
std::string StartTime(const Row& row) {
    const HistoryRecord& shown = row.start ? *row.start : *row.end;
    int hours = 0, minutes = 0, seconds = 0;
    if (shown.time.size() < 19 || shown.time[10] != 'T' ||
        std::sscanf(shown.time.c_str() + 11, "%2d:%2d:%2d", &hours, &minutes, &seconds) != 3) {
        return "";
    }
    constexpr long kDay = 24 * 3600;
    long at = hours * 3600L + minutes * 60L + seconds;
    if (!row.start && shown.elapsedSeconds && *shown.elapsedSeconds < kDay) {
        at = (at - static_cast<long>(*shown.elapsedSeconds + 0.5) + kDay) % kDay;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", at / 3600 % 24, at / 60 % 60, at % 60);
    return text;
}

// The backup's and the trace's names under the run's line: on one line
// where both fit, else each on its own, cut from the middle.
std::string FilesLines(const Row& row) {
    const HistoryRecord& shown = Shown(row);
    std::string trace = row.end && !row.end->trace.empty() ? row.end->trace : row.start ? row.start->trace : "";
    std::vector<std::string> parts;
    if (!shown.backup.empty()) parts.push_back("backup " + BaseName(shown.backup));
    if (!trace.empty()) parts.push_back("trace " + BaseName(trace));
    if (parts.empty()) return {};
    const std::string indent(2, ' ');
    const std::size_t width = kLineWidth - indent.size();
    if (parts.size() == 2 && parts[0].size() + 2 + parts[1].size() <= width) {
        return indent + parts[0] + "  " + parts[1] + "\n";
    }
    std::string text;
    for (const std::string& part : parts) text += indent + FitMiddle(part, width) + "\n";
    return text;
}

std::string RunLine(const Row& row, std::size_t outcomeWidth) {
    const HistoryRecord& shown = Shown(row);
    const std::string time = StartTime(row);
    // The key that chose it at the prompt: 0 to 9, then letters.
    const bool known = shown.position && *shown.position >= 0 && *shown.position < ide::kMaxPositions;
    const std::string position(1, known ? ide::PositionKey(*shown.position) : '-');
    // T: the run's records name a trace of it.
    const bool traced = (row.end && row.end->traced) || (row.start && row.start->traced);
    std::string line = Padded(Printable(time), kTimeWidth) + " " + Padded(Printable(shown.task), kTaskWidth) + " " +
                       Padded(position, 1) + (traced ? " T " : "   ") + Padded(DriveText(shown), kDriveWidth) + " " +
                       Padded(ChipText(shown.chip), kChipWidth) + " " + Padded(Printable(shown.checksum), kSumWidth) +
                       " " + Padded(OutcomeText(row), outcomeWidth);
    return Trimmed(std::move(line)) + "\n" + FilesLines(row);
}

// The rows of one log in the order of its lines.
void ReadRows(std::string_view text, std::size_t log, std::vector<Row>& rows) {
    std::map<std::string, std::size_t> openRuns;  // run id to the row whose end is still to come
    std::size_t lineNumber = 0;
    std::string when;  // a line that is no record stays after the run before it
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::optional<HistoryRecord> record = ParseRecordLine(line);
        if (!record) {
            rows.push_back({std::nullopt, std::nullopt, lineNumber, log, when});
            continue;
        }
        const auto open = openRuns.find(record->run);
        if (!record->start && open != openRuns.end()) {
            rows[open->second].end = std::move(record);
            openRuns.erase(open);
            continue;
        }
        when = record->time;
        Row& row = rows.emplace_back();
        row.log = log;
        row.when = when;
        if (record->start) {
            openRuns[record->run] = rows.size() - 1;
            row.start = std::move(record);
        } else {
            row.end = std::move(record);
        }
    }
}

// A run found more than once (a log copied to a second stick, one log given
// twice) is one run, its records taken from wherever they are. How many runs
// were found so, and how many copies there were in all.
std::pair<std::size_t, std::size_t> MergeCopies(std::vector<Row>& rows) {
    std::map<std::string, std::size_t> kept;  // run id to its row in merged
    std::map<std::string, std::size_t> copies;
    std::vector<Row> merged;
    for (Row& row : rows) {
        const std::string run = row.unparsedLine == 0 ? Shown(row).run : "";
        const auto [at, first] = kept.try_emplace(run, merged.size());
        if (run.empty() || first) {
            merged.push_back(std::move(row));
            continue;
        }
        Row& same = merged[at->second];
        if (!same.start) same.start = std::move(row.start);
        if (!same.end) same.end = std::move(row.end);
        same.when = std::min(same.when, row.when);
        copies.try_emplace(run, 1).first->second++;
    }
    rows = std::move(merged);
    std::size_t all = 0;
    for (const auto& [run, count] : copies) all += count;
    return {copies.size(), all};
}

std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool HoldsALog(std::string_view text) {
    constexpr std::string_view kRecordBegins = "{\"format\":";
    std::size_t lines = 0;
    bool cutShort = false;  // the last line that is not blank lacks its newline
    std::string_view first;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        if (IsRecordLine(line)) return true;
        if (++lines == 1) first = line;
        cutShort = newline == std::string_view::npos;
    }
    return lines == 0 || (lines == 1 && cutShort && first.substr(0, kRecordBegins.size()) == kRecordBegins);
}

HistoryListing ListHistory(platform::FileStore& files, std::span<const std::string_view> paths) {
    std::vector<Row> rows;
    for (std::size_t log = 0; log < paths.size(); ++log) {
        const std::string_view path = paths[log];
        std::vector<std::uint8_t> bytes;
        const platform::FileStore::Result read = files.ReadWholeFile(path, kMaxLogBytes, bytes);
        if (read.outcome == platform::FileStore::Outcome::TooLarge) {
            return {kExitHistoryUnreadable, {}, FileNote("cannot list", path, "it holds more than 64 MiB")};
        }
        if (read.outcome != platform::FileStore::Outcome::Done) {
            return {kExitHistoryUnreadable, {}, FileNote("cannot read the log", path, read.reason)};
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!HoldsALog(text)) {
            return {kExitNotALog, {},
                    FileNote("cannot list", path, "it is not a log of 73KV --log: no line is a record")};
        }
        ReadRows(text, log, rows);
    }
    const auto [runsCopied, copies] = MergeCopies(rows);
    // The runs of all the logs in time order; a log's own order where times are alike.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.when < b.when; });

    std::size_t outcomeWidth = std::string_view("Outcome").size();
    for (const Row& row : rows) {
        if (row.unparsedLine == 0)
            outcomeWidth = std::max(outcomeWidth, std::min(kOutcomeWidth, OutcomeText(row).size()));
    }
    std::string text = Padded("Time", kTimeWidth) + " " + Padded("Task", kTaskWidth) + " P T " +
                       Padded("Drive", kDriveWidth) + " " + Padded("Chip", kChipWidth) + " " +
                       Padded("Sum", kSumWidth) + " Outcome\n";
    std::array<std::size_t, 4> kinds{};
    std::size_t unparsed = 0;
    std::string heading;
    for (const Row& row : rows) {
        if (row.unparsedLine != 0) {
            ++unparsed;
            const std::string where = paths.size() > 1 ? BaseName(std::string(paths[row.log])) + " " : "";
            text += Fit(where + "line " + std::to_string(row.unparsedLine) + ": not a record", kLineWidth, true) + "\n";
            continue;
        }
        ++kinds[static_cast<std::size_t>(KindOf(row))];
        if (const std::string now = Heading(row); now != heading) {
            heading = now;
            text += heading + "\n";
        }
        text += RunLine(row, outcomeWidth);
    }
    const std::size_t runs = rows.size() - unparsed;
    text += Count(runs, "run", "runs") + ": " + std::to_string(kinds[0]) + " passed, " + std::to_string(kinds[1]) +
            " failed, " + std::to_string(kinds[2]) + " stopped before any change, " + std::to_string(kinds[3]) +
            " cut off\n";
    if (unparsed != 0) text += Count(unparsed, "line is", "lines are") + " not a record\n";
    if (runsCopied != 0) {
        text += Count(runsCopied, "run was", "runs were") + " found more than once (" +
                Count(copies, "copy", "copies") + " in all): each is listed once\n";
    }
    return {0, text, {}};
}

}  // namespace record
