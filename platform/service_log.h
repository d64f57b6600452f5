#pragma once
#include <cstdint>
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
    // What is there by a log's name, touching nothing.
    enum class Found : std::uint8_t {
        Appendable,  // a regular file that can be written
        Nothing,     // no file: the file store's checks of a new file's name apply
        Refused,     // anything else
    };
    struct Check {
        Found found;
        std::string reason;  // for Refused
    };

    virtual ~ServiceLog() = default;
    virtual Check CheckExisting(std::string_view path) = 0;
    // Appends line (one record and its newline) with one write and flushes
    // it to the disk, with the folder when the file was made now. A file
    // that ends in part of a line gets its newline first, so that the line
    // is one of its own. A line that cannot be written whole is taken back:
    // the file ends as before. newFile: the check found nothing there, so
    // the file is made now and a file found by that name fails the append:
    // it is another of the run's files under a spelling the file system
    // takes for the same name (FAT's trailing dots, its short names).
    virtual Result Append(std::string_view path, std::string_view line, bool newFile) = 0;
};

}  // namespace platform
