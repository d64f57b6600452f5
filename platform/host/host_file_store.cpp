#include "platform/host/host_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host/fd_read.h"

namespace host {
namespace {

using Outcome = platform::FileStore::Outcome;
using Result = platform::FileStore::Result;

constexpr int kTemporaryNameTries = 100;
constexpr const char* kExists = "the file exists already";

// What a file that is not a regular one is, in the user's words.
constexpr struct {
    mode_t type;
    const char* what;
} kFileTypes[] = {
    {S_IFDIR, "it is a folder"},
    {S_IFIFO, "it is a FIFO (a named pipe)"},
    {S_IFCHR, "it is a character device, such as a terminal"},
    {S_IFBLK, "it is a block device"},
    {S_IFSOCK, "it is a socket"},
};

Result Failed(Outcome outcome, int error) { return {outcome, std::strerror(error)}; }

std::string NotRegular(mode_t mode) {
    for (const auto& type : kFileTypes) {
        if ((mode & S_IFMT) == type.type) return std::string(type.what) + ", not a regular file";
    }
    return "it is not a regular file";
}

// The folder a new file goes in, opened for the names in it.
class Folder {
public:
    explicit Folder(std::string_view path)
        : name_(path.substr(path.find_last_of('/') + 1)),
          fd_(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          openError_(fd_ < 0 ? errno : 0) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int Fd() const { return fd_; }
    // The new file's name in the folder.
    const std::string& Name() const { return name_; }

    // Whether the new file can be made there.
    Result Check() const {
        if (fd_ < 0) return Failed(Outcome::CannotCreate, openError_);
        if (name_.empty() || name_ == "." || name_ == "..") return {Outcome::CannotCreate, "that names no file"};
        const long nameMax = ::fpathconf(fd_, _PC_NAME_MAX);
        if (nameMax > 0 && name_.size() > static_cast<std::size_t>(nameMax)) {
            return {Outcome::CannotCreate,
                    "the name is longer than the " + std::to_string(nameMax) + " bytes the folder takes"};
        }
        struct stat info {};
        if (::fstatat(fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return {Outcome::CannotCreate, kExists};
        if (errno != ENOENT) return Failed(Outcome::CannotCreate, errno);
        if (::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) return Failed(Outcome::CannotCreate, errno);
        return {Outcome::Done, {}};
    }

    // Removes name, unless someone has put another file there meanwhile.
    void Withdraw(const std::string& name, const struct stat& made) const {
        struct stat now {};
        if (::fstatat(fd_, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
            now.st_ino == made.st_ino) {
            ::unlinkat(fd_, name.c_str(), 0);
        }
    }

private:
    std::string name_;
    int fd_;
    int openError_;
};

// A name in the folder that nothing else uses, with the file opened on it;
// -1 and errno set when none could be made. Short and of a fixed length,
// so that it fits wherever the new file's own name fits.
int CreateTemporary(const FileCalls& calls, int folder, std::string& temporary) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::uint32_t seed =
        static_cast<std::uint32_t>(::getpid()) * 2654435761u ^ static_cast<std::uint32_t>(now.tv_nsec);
    for (std::uint32_t attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, ".73KV-%06X",
                      static_cast<unsigned>((seed + attempt * 0x9E3779B9u) & 0xFFFFFF));
        temporary = name;
        const int fd = calls.openAt(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAllBytes(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Gives the temporary file its name, never replacing a file that took the
// name meanwhile; 0 or errno. File systems without the no-replace rename get
// a hard link, which fails in the same way on an existing name.
int PutInPlace(const Folder& folder, const std::string& temporary) {
    const char* name = folder.Name().c_str();
    if (::renameat2(folder.Fd(), temporary.c_str(), folder.Fd(), name, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(folder.Fd(), temporary.c_str(), folder.Fd(), name, 0) != 0) return errno;
    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    return 0;
}

}  // namespace

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

FileCalls SystemFileCalls() {
    return {[](int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); },
            ::fsync};
}

Result HostFileStore::CheckNewFileTarget(std::string_view path) { return Folder(path).Check(); }

Result HostFileStore::CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes,
                                    const std::function<bool()>& stopRequested) {
    const Folder folder(path);
    if (Result checked = folder.Check(); checked.outcome != Outcome::Done) return checked;
    std::string temporary;
    const int fd = CreateTemporary(calls_, folder.Fd(), temporary);
    if (fd < 0) return Failed(Outcome::CannotCreate, errno);

    struct stat made {};
    int error = 0;
    if (::fstat(fd, &made) != 0 || !WriteAllBytes(fd, bytes) || calls_.fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    Result result{Outcome::Done, {}};
    if (error != 0) {
        result = Failed(Outcome::WriteFailed, error);
    } else if (stopRequested()) {
        result = {Outcome::Stopped, {}};
    } else if ((error = PutInPlace(folder, temporary)) != 0) {
        result = error == EEXIST ? Result{Outcome::CannotCreate, kExists} : Failed(Outcome::WriteFailed, error);
    }
    if (result.outcome != Outcome::Done) {
        folder.Withdraw(temporary, made);
        return result;
    }
    // The file has its name; it counts as made once the folder entry too is
    // on the disk.
    if (calls_.fsync(folder.Fd()) != 0) {
        result = Failed(Outcome::WriteFailed, errno);
    } else if (stopRequested()) {
        result = {Outcome::Stopped, {}};
    }
    if (result.outcome != Outcome::Done) folder.Withdraw(folder.Name(), made);
    return result;
}

std::vector<std::optional<platform::FileStore::Identity>> HostFileStore::IdentitiesOf(
    std::span<const std::string_view> paths) {
    struct Made {
        std::string path;
        struct stat info;
    };
    std::vector<Made> made;
    std::vector<std::optional<Identity>> identities;
    for (const std::string_view pathView : paths) {
        const std::string path(pathView);
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            identities.push_back(Identity{info.st_dev, info.st_ino, {}});
            continue;
        }
        if (errno != ENOENT) {
            identities.push_back(std::nullopt);
            continue;
        }
        // Made for the moment: what the file system made for this name is
        // what another spelling finds now. Opened for reading only: FAT
        // mounted with flush writes the folder out when a file opened for
        // writing is closed.
        const int fd = calls_.openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool known = ::fstat(fd, &info) == 0;
            ::close(fd);
            if (known) {
                made.push_back({path, info});
                identities.push_back(Identity{info.st_dev, info.st_ino, {}});
                continue;
            }
        }
        if (::stat(FolderOf(path).c_str(), &info) != 0) {
            identities.push_back(std::nullopt);
            continue;
        }
        std::string name(pathView.substr(pathView.find_last_of('/') + 1));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        identities.push_back(Identity{info.st_dev, info.st_ino, name});
    }
    // Removed unless someone has put another file there meanwhile, and the
    // folder flushed: a stick pulled out later holds no empty file.
    for (auto file = made.rbegin(); file != made.rend(); ++file) {
        struct stat now {};
        if (::lstat(file->path.c_str(), &now) != 0 || now.st_dev != file->info.st_dev ||
            now.st_ino != file->info.st_ino || ::unlink(file->path.c_str()) != 0) {
            continue;
        }
        const int folder = calls_.openAt(AT_FDCWD, FolderOf(file->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (folder >= 0) {
            calls_.fsync(folder);
            ::close(folder);
        }
    }
    return identities;
}

Result HostFileStore::ReadWholeFile(std::string_view pathView, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const std::string path(pathView);
    // Opened without waiting for a writer (a FIFO) and without becoming the
    // process's terminal, then refused unless it is a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failed(Outcome::CannotOpen, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {Outcome::CannotOpen, NotRegular(info.st_mode)};
    }
    const std::size_t sizeHint = static_cast<std::size_t>(std::min<std::uintmax_t>(info.st_size, maxBytes));
    const int error = ReadUpTo(fd, maxBytes, sizeHint, bytes);
    ::close(fd);
    Result result{Outcome::Done, {}};
    if (error != 0) {
        result = Failed(Outcome::ReadFailed, error);
    } else if (bytes.size() > maxBytes) {
        result = {Outcome::TooLarge, {}};
    }
    if (result.outcome != Outcome::Done) bytes.clear();
    return result;
}

}  // namespace host
