/*
 * Reads files, folder listings and link targets of a system tree whose paths are all prefixed with
 * one root. Each call opens what it needs anew and keeps nothing between calls. Failure is quiet:
 * Read and LinkName give no value, List an empty list, so a caller learns that nothing came but
 * not why.
 */
#include "platform/host/rooted_system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/host/fd_read.h"

namespace host {

std::optional<std::string> RootedSystemFiles::Read(std::string_view path, std::size_t maxBytes) {
    // Non-blocking: a FIFO put where a file should be never holds the run.
    const int fd = ::open(Full(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::vector<std::uint8_t> bytes;
    // sysfs and procfs files say they are 4096 or 0 bytes long, whatever they
    // hold: only the read tells.
    const bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      ReadUpTo(fd, maxBytes, std::min<std::size_t>(maxBytes, 4096), bytes) == 0 &&
                      bytes.size() <= maxBytes;
    ::close(fd);
    // Content found longer than maxBytes is refused whole, not handed over cut short.
    if (!read) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> RootedSystemFiles::List(std::string_view folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(Full(folder).c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives the same list for the same entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> RootedSystemFiles::LinkName(std::string_view path) {
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(Full(path).c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a full buffer may hold only part of one.
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return std::nullopt;
    std::string_view text(target.data(), static_cast<std::size_t>(length));
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    // "../../bus/pci/drivers/ahci" gives "ahci"; with no slash, rfind's npos plus 1 wraps to 0 and
    // the whole text stays.
    return std::string(text.substr(text.rfind('/') + 1));
}

}  // namespace host
