#include "stick/menu/linux/posix_stick_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/host/fd_write.h"
#include "platform/host/host_file_store.h"

namespace menu {

namespace {

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

std::vector<StickFiles::Entry> PosixStickFiles::List(const std::string& folder) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat about {};
        const std::string name = entry->d_name;
        if (::fstatat(::dirfd(dir), name.c_str(), &about, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(about.st_mode)) {
            entries.push_back({name, static_cast<std::uint64_t>(about.st_size)});
        }
    }
    ::closedir(dir);
    return entries;
}

bool PosixStickFiles::Exists(const std::string& path) {
    struct stat about {};
    if (::stat(path.c_str(), &about) != 0) return false;
    // "folder/": a folder only.
    return path.empty() || path.back() != '/' || S_ISDIR(about.st_mode);
}

void PosixStickFiles::MakeFolders(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0755);
    }
    ::mkdir(path.c_str(), 0755);
}

std::optional<std::vector<std::uint8_t>> PosixStickFiles::Read(const std::string& path, std::uint64_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat about {};
    std::optional<std::vector<std::uint8_t>> bytes;
    if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && static_cast<std::uint64_t>(about.st_size) <= maxBytes) {
        std::vector<std::uint8_t> read(static_cast<std::size_t>(about.st_size));
        std::size_t done = 0;
        while (done < read.size()) {
            const ssize_t got = ::read(fd, read.data() + done, read.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done == read.size()) bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

bool PosixStickFiles::CopyAndFlush(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = true;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) copied = false;
        if (got <= 0) break;
        if (!host::WriteAll(out, std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got)))) {
            copied = false;
            break;
        }
    }
    copied = copied && ::fsync(out) == 0;
    copied = ::close(out) == 0 && copied;
    ::close(in);
    copied = copied && SyncFolder(host::FolderOf(to));
    // A copy cut short is no copy: the original stays the trace.
    if (!copied) ::unlink(to.c_str());
    return copied;
}

bool PosixStickFiles::Remove(const std::string& path) {
    if (::remove(path.c_str()) != 0) return false;
    SyncFolder(host::FolderOf(path));
    return true;
}

}  // namespace menu
