#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whole files, named by the user: the backup of a chip's contents and an
// image to write in place of the one the program carries.
class FileStore {
public:
    enum class Outcome : std::uint8_t {
        Done,
        CannotCreate,  // the file exists already, or cannot be made there
        WriteFailed,   // written, flushed or put in place only in part: nothing is left
        CannotOpen,
        ReadFailed,
        TooLarge,  // more bytes than the reader takes
    };
    struct Result {
        Outcome outcome;
        std::string reason;  // the system's words for a failure, for the user
    };

    virtual ~FileStore() = default;
    // True when something is there by that name already.
    virtual bool Exists(std::string_view path) = 0;
    // Makes a new file holding bytes, never replacing an existing one. The
    // file appears whole under its name or not at all.
    virtual Result CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes) = 0;
    // The whole file into bytes; TooLarge when it holds more than maxBytes.
    virtual Result ReadWholeFile(std::string_view path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) = 0;
};

}  // namespace platform
