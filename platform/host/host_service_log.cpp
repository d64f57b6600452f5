#include "platform/host/host_service_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace host {
namespace {

using LogResult = platform::ServiceLog::Result;

const LogResult kDone{true, {}};

LogResult Failed(int error) { return {false, std::strerror(error)}; }

using Found = platform::ServiceLog::Found;

constexpr const char* kNotRegular = "not a regular file";

// A file made now is on the disk only once its folder's entry is too.
LogResult FlushFolder(const FileCalls& calls, const std::string& path) {
    const int fd = calls.openAt(AT_FDCWD, FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return Failed(errno);
    const LogResult result = calls.fsync(fd) == 0 ? kDone : Failed(errno);
    ::close(fd);
    return result;
}

// Opens the log for appending, making it when it is not there (only making
// it, for a new file); created tells which. Nothing but a regular file is
// ever opened: no link is followed, and a FIFO or device is not waited on.
int OpenLog(const std::string& path, bool newFile, bool& created, LogResult& failure) {
    // Read too: the last byte tells whether the file ends in part of a line.
    constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    created = true;
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST && !newFile) {
        created = false;
        fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) {
        failure = errno == ELOOP ? LogResult{false, kNotRegular} : Failed(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure = {false, kNotRegular};
        ::close(fd);
        return -1;
    }
    return fd;
}

// What goes before a line appended to a file of size bytes: a newline when
// the file ends in part of a line (power lost during an append), so that the
// line is one of its own. None, errno set, when the last byte cannot be read.
std::optional<std::string> LineLead(int fd, off_t size) {
    if (size == 0) return std::string();
    char last = 0;
    ssize_t got = -1;
    do {
        got = ::pread(fd, &last, 1, size - 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1) return std::string(last == '\n' ? "" : "\n");
    if (got == 0) errno = EIO;
    return std::nullopt;
}

}  // namespace

platform::ServiceLog::Check HostServiceLog::CheckExisting(std::string_view pathView) {
    const std::string path(pathView);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {Found::Nothing, {}};
        return {Found::Refused, std::strerror(errno)};
    }
    if (!S_ISREG(info.st_mode)) return {Found::Refused, kNotRegular};
    // Read as well: what is there must be a log, and its last byte tells
    // whether it ends in part of a line.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        return {Found::Refused, std::strerror(errno)};
    }
    return {Found::Appendable, {}};
}

LogResult HostServiceLog::Append(std::string_view pathView, std::string_view line, bool newFile) {
    const std::string path(pathView);
    bool created = false;
    LogResult result = kDone;
    const int fd = OpenLog(path, newFile, created, result);
    if (fd < 0) return result;

    struct stat before {};
    ssize_t written = -1;
    std::string whole;
    if (::fstat(fd, &before) == 0) {
        if (const std::optional<std::string> lead = LineLead(fd, before.st_size)) whole = *lead + std::string(line);
    }
    if (!whole.empty()) {
        do {
            written = ::write(fd, whole.data(), whole.size());
        } while (written < 0 && errno == EINTR);
    }
    if (written != static_cast<ssize_t>(whole.size())) {
        result = written < 0 ? Failed(errno) : Failed(ENOSPC);
        // A part of a line would join the next record: taken back.
        if (written > 0 && ::ftruncate(fd, before.st_size) != 0) result = Failed(errno);
    } else if (calls_.fsync(fd) != 0) {
        result = Failed(errno);
    }
    if (::close(fd) != 0 && result.done) result = Failed(errno);
    if (created && result.done) result = FlushFolder(calls_, path);
    if (created && !result.done) ::unlink(path.c_str());
    return result;
}

}  // namespace host
