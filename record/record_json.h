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

// Text from outside as a JSON string holds it: valid UTF-8 as it is;
// otherwise every byte as the character of the same number (U+0000 to
// U+00FF), so that the bytes can be had back (RecordBytes).
std::string RecordText(std::string_view bytes);
// The bytes that RecordText was given: a text of characters up to U+00FF
// whose bytes are not valid UTF-8 was kept byte for byte; any other as it is.
std::string RecordBytes(std::string_view text);

// What the history shows of one record.
struct HistoryRecord {
    bool start = false;
    std::string run;
    std::string time;
    std::optional<int> position;
    std::string model;
    std::string chip;
    std::string checksum;
    std::optional<int> code;
    std::string message;
    int status = 0;
    std::string backup;
    bool traced = false;  // the end record names a trace of the run
};

// None when the line is not a record of this format.
std::optional<HistoryRecord> ParseRecordLine(std::string_view line);

}  // namespace record
