#pragma once
#include <string>
#include <string_view>

namespace platform {

// The service record's file: a log that only ever grows by whole lines.
class ServiceLog {
public:
    struct Result {
        bool done;
        std::string reason;  // the system's words for a failure, for the user
    };

    virtual ~ServiceLog() = default;
    // Whether a line could be appended to path, touching nothing: an
    // existing regular file that can be written, or no file in a folder that
    // exists and can be written.
    virtual Result CheckAppendable(std::string_view path) = 0;
    // Appends line (one record and its newline) with one write and flushes
    // it to the disk, with the folder when the file was made now. A line
    // that cannot be written whole is taken back: the file ends as before.
    virtual Result Append(std::string_view path, std::string_view line) = 0;
};

}  // namespace platform
