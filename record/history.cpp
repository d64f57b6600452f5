#include "record/history.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "app/closing_notes.h"
#include "app/printable_text.h"
#include "record/record_json.h"

namespace record {

using app::FileNote;
using app::Printable;

namespace {

// Columns of a run's line; the outcome column is as wide as its longest
// entry up to its width, and the backup takes the rest of the 79.
constexpr std::size_t kTimeWidth = 16;
constexpr std::size_t kModelWidth = 12;
constexpr std::size_t kChipWidth = 11;
constexpr std::size_t kSumWidth = 4;
constexpr std::size_t kOutcomeWidth = 20;
constexpr std::size_t kLineWidth = 79;

constexpr std::string_view kCutOff = "cut off";

struct Row {
    std::optional<HistoryRecord> start;
    std::optional<HistoryRecord> end;
    std::size_t unparsedLine = 0;  // set: the row is a line that is no record
};

// A record's text as it may reach the terminal.
std::string Shown(std::string_view text) { return Printable(RecordBytes(text)); }

// Cut to width, the cut marked by a "~" at its end (or, fromLeft, at its start).
std::string Fit(std::string text, std::size_t width, bool fromLeft = false) {
    if (text.size() <= width) return text;
    if (fromLeft) return "~" + text.substr(text.size() - (width - 1));
    return text.substr(0, width - 1) + "~";
}

std::string Padded(std::string text, std::size_t width) {
    text = Fit(std::move(text), width);
    text.resize(width, ' ');
    return text;
}

std::string WhenText(const std::string& iso) {
    // 2026-12-25T00:50:19Z: the date and the minute.
    if (iso.size() >= kTimeWidth && iso[10] == 'T') return Shown(iso.substr(0, 10) + " " + iso.substr(11, 5));
    return Shown(iso);
}

// "ATMEL(AT49F001NT)" is shown as its part name.
std::string ChipText(const std::string& name) {
    const std::size_t open = name.find('(');
    const std::size_t close = name.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        return Shown(name.substr(open + 1, close - open - 1));
    }
    return Shown(name);
}

std::string ModelText(const std::string& model) {
    std::string shown = Shown(model);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
}

std::string OutcomeText(const Row& row) {
    if (!row.end) return std::string(kCutOff);
    if (!row.end->code && row.end->status == 0) return "PASS";
    return Shown(row.end->message);
}

std::string BaseName(const std::string& path) { return Shown(path.substr(path.find_last_of('/') + 1)); }

std::string RunLine(const Row& row, std::size_t outcomeWidth) {
    const HistoryRecord& shown = row.end ? *row.end : *row.start;
    const std::string position = shown.position ? std::to_string(*shown.position) : "-";
    const bool traced = (row.end && row.end->traced) || (row.start && row.start->traced);
    std::string line = Padded(WhenText(shown.time), kTimeWidth) + " " + Padded(position, 1) + " " +
                       (traced ? "T " : "  ") +
                       Padded(ModelText(shown.model), kModelWidth) + " " + Padded(ChipText(shown.chip), kChipWidth) +
                       " " + Padded(Shown(shown.checksum), kSumWidth) + " " +
                       Padded(OutcomeText(row), outcomeWidth);
    if (!shown.backup.empty()) line += " " + Fit(BaseName(shown.backup), kLineWidth - line.size() - 1, true);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
}

std::vector<Row> ReadRows(std::string_view text, std::size_t& records) {
    std::vector<Row> rows;
    std::map<std::string, std::size_t> openRuns;  // run id to the row whose end is still to come
    std::size_t lineNumber = 0;
    records = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::optional<HistoryRecord> record = ParseRecordLine(line);
        if (!record) {
            rows.push_back({std::nullopt, std::nullopt, lineNumber});
            continue;
        }
        ++records;
        const auto open = openRuns.find(record->run);
        if (!record->start && open != openRuns.end()) {
            rows[open->second].end = std::move(record);
            openRuns.erase(open);
            continue;
        }
        Row& row = rows.emplace_back();
        if (record->start) {
            openRuns[record->run] = rows.size() - 1;
            row.start = std::move(record);
        } else {
            row.end = std::move(record);
        }
    }
    return rows;
}

}  // namespace

HistoryListing ListHistory(platform::FileStore& files, std::string_view path) {
    std::vector<std::uint8_t> bytes;
    const platform::FileStore::Result read = files.ReadWholeFile(path, kMaxLogBytes, bytes);
    if (read.outcome == platform::FileStore::Outcome::TooLarge) {
        return {kExitHistoryUnreadable, {}, FileNote("cannot list", path, "it holds more than 64 MiB")};
    }
    if (read.outcome != platform::FileStore::Outcome::Done) {
        return {kExitHistoryUnreadable, {}, FileNote("cannot read the log", path, read.reason)};
    }
    std::size_t records = 0;
    const std::vector<Row> rows =
        ReadRows(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), records);
    if (records == 0 && !rows.empty()) {
        return {kExitNotALog, {}, FileNote("cannot list", path, "it is not a log of 73KV --log: no line is a record")};
    }

    std::size_t outcomeWidth = std::string_view("Outcome").size();
    for (const Row& row : rows) {
        if (row.unparsedLine == 0)
            outcomeWidth = std::max(outcomeWidth, std::min(kOutcomeWidth, OutcomeText(row).size()));
    }
    std::string text = Padded("Date       Time", kTimeWidth) + " P T " + Padded("Drive", kModelWidth) + " " +
                       Padded("Chip", kChipWidth) + " Sum  " + Padded("Outcome", outcomeWidth) + " Backup\n";
    std::size_t passes = 0, failures = 0, cutOff = 0, unparsed = 0;
    for (const Row& row : rows) {
        if (row.unparsedLine != 0) {
            ++unparsed;
            text += "line " + std::to_string(row.unparsedLine) + ": not a record\n";
            continue;
        }
        const std::string outcome = OutcomeText(row);
        if (!row.end) {
            ++cutOff;
        } else if (outcome == "PASS") {
            ++passes;
        } else {
            ++failures;
        }
        text += RunLine(row, outcomeWidth);
    }
    const std::size_t runs = rows.size() - unparsed;
    char totals[160];
    std::snprintf(totals, sizeof totals, "%zu %s: %zu passed, %zu failed, %zu cut off", runs,
                  runs == 1 ? "run" : "runs", passes, failures, cutOff);
    text += totals;
    if (unparsed != 0)
        text += "; " + std::to_string(unparsed) + (unparsed == 1 ? " line is" : " lines are") + " not a record";
    return {0, text + "\n", {}};
}

}  // namespace record
