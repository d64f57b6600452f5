#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "record/run_record.h"

namespace record {

// The service record's JSON, in this one place: a record as one line of the
// log, and the parts of a line that the history lists.

// The record as one JSON object and its newline.
std::string RecordLine(const RunRecord& record);

// What the history shows of one record; texts from outside as their bytes.
struct HistoryRecord {
    bool start = false;
    std::string run;
    std::string time;
    std::string task;
    std::string origin;  // "stick 1A2B-3C4D", or the PC: "PC Maker Product", "simulated PC"
    std::optional<int> position;
    std::string model;
    std::string version;
    std::string chip;
    std::string checksum;
    std::optional<int> code;
    std::string message;
    int status = 0;
    std::string backup;
    bool traced = false;  // the end record names a trace of the run
    std::string trace;    // its path
    std::optional<double> elapsedSeconds;  // of an end record: since the run began
};

// Whether the line is a record of this format or the first, of any kind:
// the kinds the history lists and any other.
bool IsRecordLine(std::string_view line);

// None when the line is not a start or end record of this format or the first.
std::optional<HistoryRecord> ParseRecordLine(std::string_view line);

}  // namespace record
