#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whole files, named by the user: the backup of a chip's contents and an
// image to write in place of the one the program carries. Only regular files
// are read: a FIFO, a terminal or a device could keep a read waiting for ever.
class FileStore {
public:
    enum class Outcome : std::uint8_t {
        Done,
        CannotCreate,  // the file exists already, or cannot be made there
        WriteFailed,   // written, flushed or put in place only in part: nothing is left
        Stopped,       // a stop request came while the file was made: nothing is left
        CannotOpen,    // missing, not to be read, or not a regular file
        ReadFailed,
        TooLarge,  // more bytes than the reader takes
    };
    struct Result {
        Outcome outcome;
        std::string reason;  // the system's words for a failure, for the user
    };
    // What a file is, whatever path, link or hard link names it: two paths
    // of one identity are one file. A file not yet made that cannot be made
    // for the moment (see IdentitiesOf) is its folder and the name it will
    // have there.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string name;  // empty for a file that exists
        bool operator==(const Identity&) const = default;
    };

    virtual ~FileStore() = default;
    // Every check of a new file's name that can be made before the file is
    // written: nothing is there by that name, the folder exists, is a folder
    // and can be written, and the name is one the folder takes. Done, or
    // CannotCreate with the reason.
    virtual Result CheckNewFileTarget(std::string_view path) = 0;
    // Makes a new file holding bytes, never replacing an existing one. The
    // file appears whole under its name or not at all, and counts as made
    // only once it and its folder entry are on the disk. stopRequested is
    // asked once the bytes are on the disk and again once the file has its
    // name; true ends with Stopped.
    virtual Result CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes,
                                 const std::function<bool()>& stopRequested) = 0;
    // What each of paths names, asked all at once: a file not yet made is
    // made for the moment, empty and never over anything there, and removed
    // before the answer, so that the file system itself tells which names it
    // takes for one file (FAT's trailing dots and spaces, its short names,
    // its letters in either case). One for each path: none for a path whose
    // file and folder cannot be found.
    virtual std::vector<std::optional<Identity>> IdentitiesOf(std::span<const std::string_view> paths) = 0;
    // The whole regular file into bytes; TooLarge when it holds more than
    // maxBytes.
    virtual Result ReadWholeFile(std::string_view path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) = 0;
};

}  // namespace platform
