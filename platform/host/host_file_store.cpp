#include "platform/host/host_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace host {
namespace {

using Outcome = platform::FileStore::Outcome;
using Result = platform::FileStore::Result;

constexpr int kTemporaryNameTries = 100;

Result Failed(Outcome outcome, int error) { return {outcome, std::strerror(error)}; }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside path that nothing else uses, with the file opened on it;
// -1 and errno set when none could be made.
int CreateTemporary(const std::string& path, std::string& temporary) {
    const std::string folder = FolderOf(path);
    const std::string base = path.substr(path.find_last_of('/') + 1);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%ld.%d.tmp", static_cast<long>(::getpid()),
                      static_cast<long>(now.tv_nsec), attempt);
        temporary = folder + "/." + base + suffix;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
// name meanwhile. File systems without the no-replace rename get a hard
// link, which fails in the same way on an existing name.
int PutInPlace(const std::string& temporary, const std::string& path) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(temporary.c_str(), path.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

void FlushFolder(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool HostFileStore::Exists(std::string_view path) {
    struct stat info {};
    return ::lstat(std::string(path).c_str(), &info) == 0;
}

Result HostFileStore::CreateNewFile(std::string_view pathView, std::span<const std::uint8_t> bytes) {
    const std::string path(pathView);
    if (Exists(path)) return Failed(Outcome::CannotCreate, EEXIST);
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) return Failed(Outcome::CannotCreate, errno);

    int error = 0;
    if (!WriteAllBytes(fd, bytes) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        error = PutInPlace(temporary, path);
        if (error == EEXIST) {
            ::unlink(temporary.c_str());
            return Failed(Outcome::CannotCreate, error);
        }
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Failed(Outcome::WriteFailed, error);
    }
    FlushFolder(path);
    return {Outcome::Done, {}};
}

Result HostFileStore::ReadWholeFile(std::string_view path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failed(Outcome::CannotOpen, errno);
    // One byte more than is taken tells a file that is too large.
    bytes.assign(maxBytes + 1, 0);
    std::size_t got = 0;
    Result result{Outcome::Done, {}};
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = Failed(Outcome::ReadFailed, errno);
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (result.outcome == Outcome::Done && got > maxBytes) result = {Outcome::TooLarge, {}};
    bytes.resize(result.outcome == Outcome::Done ? got : 0);
    return result;
}

}  // namespace host
