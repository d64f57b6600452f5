#pragma once
#include <span>
#include <string>
#include <string_view>

#include "platform/file_store.h"

namespace record {

// Statuses of --history, apart from those of a run.
inline constexpr int kExitHistoryUnreadable = 66;  // the file cannot be read
inline constexpr int kExitNotALog = 67;            // it holds lines, none of them a record

// The larger log files are not read.
inline constexpr std::size_t kMaxLogBytes = 64u << 20;

// Whether text is a service log: empty, or holding a record, or only the
// beginning of its first record (power lost while it was written).
bool HoldsALog(std::string_view text);

struct HistoryListing {
    int status;
    std::string text;   // for standard output
    std::string error;  // for standard error
};

// The runs of the logs at paths (of several sticks, say), one line each (80
// columns), in time order under headings of the date and the stick or PC
// they came from, then the totals. A line that is not a record is shown as
// such and counted. A run found in more than one log is listed once, and
// the copies are counted.
HistoryListing ListHistory(platform::FileStore& files, std::span<const std::string_view> paths);

}  // namespace record
