/*
 * Finds, reads, creates and removes files by way of an open folder and a bare name, so the folder
 * stays the same one between steps even if its path is changed meanwhile. FindPlace walks a
 * relative path below a base and refuses links and "..", while NamedPlace takes a path as given
 * and follows links among its folders. The other functions work on the place that either returns.
 * Failures are explained in words, through why or the returned text.
 */
#include "sim/confined_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/fd_read.h"

namespace sim {

namespace {

// A file that is a link is refused with ELOOP (O_NOFOLLOW); a folder that
// is one with ENOTDIR, as O_PATH sees the link itself.
std::string Reason(int error, const std::string& what) {
    if (error == ELOOP) return what + " is a symbolic link";
    if (error == ENOTDIR) return what + " is a symbolic link or no folder";
    return what + ": " + std::strerror(error);
}
std::string Reason(int error) { return error == ELOOP ? "it is a symbolic link" : std::strerror(error); }

// Opened non-blocking, so that a FIFO with no writer is not waited for.
std::optional<std::vector<std::uint8_t>> ReadOpened(const OwnedFd& file, std::size_t maxBytes, std::string& why) {
    struct stat info {};
    // A failed open is reported here too, through errno, so nothing that may change errno belongs
    // between the open and this call.
    if (!file.Ok() || ::fstat(file.Get(), &info) != 0) {
        why = Reason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        return std::nullopt;
    }
    // Checked before reading, so a file already too large is not read at all.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        why = "it has " + std::to_string(info.st_size) + " bytes, more than " + std::to_string(maxBytes);
        return std::nullopt;
    }
    // More than maxBytes: the file grew meanwhile.
    std::vector<std::uint8_t> bytes;
    if (const int error = host::ReadUpTo(file.Get(), maxBytes, static_cast<std::size_t>(info.st_size), bytes)) {
        why = Reason(error);
        return std::nullopt;
    }
    if (bytes.size() > maxBytes) {
        why = "it has more than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// Closes the descriptor held so far and leaves the other object with -1, so that just one of them
// closes it. Without the self test, assigning an object to itself would close its own descriptor.
OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

OwnedFd::~OwnedFd() { Close(); }

bool OwnedFd::Close() {
    if (fd_ < 0) return true;
    // fd_ becomes -1 before the result is known, so a second call or the destructor does not close
    // the same number again. Callers who need to learn of a failed close must call this
    // themselves, as the destructor drops the result.
    return ::close(std::exchange(fd_, -1)) == 0;
}

// For "a/./b.bin" it opens "a", skips "." and returns that folder with the name "b.bin". The last
// part is neither opened nor looked up, so it may be missing or a link; that is left to the
// functions that use the place.
std::optional<ConfinedPlace> FindPlace(const std::string& base, std::string_view path, std::string& why) {
    if (path.empty() || path.front() == '/') {
        why = "not a relative path";
        return std::nullopt;
    }
    // The base itself may be a link; only the parts below it are opened with O_NOFOLLOW.
    OwnedFd folder(::open(base.empty() ? "." : base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked;
    while (true) {
        if (!folder.Ok()) {
            why = Reason(errno, walked.empty() ? "its folder" : walked);
            return std::nullopt;
        }
        const std::size_t slash = path.find('/');
        const std::string part(path.substr(0, slash));
        // Tested before the last part is split off, so "a/.." is refused as well as "../a".
        if (part == "..") {
            why = "it climbs out with \"..\"";
            return std::nullopt;
        }
        if (slash == std::string_view::npos) {
            if (part.empty() || part == ".") {
                why = "it names no file";
                return std::nullopt;
            }
            return ConfinedPlace{std::move(folder), part};
        }
        path.remove_prefix(slash + 1);
        if (part.empty() || part == ".") continue;
        walked += (walked.empty() ? "" : "/") + part;
        // The new folder is opened relative to the old one, which the assignment closes only
        // afterwards.
        folder = OwnedFd(::openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
}


std::optional<std::vector<std::uint8_t>> ReadRegularFile(const ConfinedPlace& place, std::size_t maxBytes,
                                                         std::string& why) {
    return ReadOpened(
        OwnedFd(::openat(place.folder.Get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)),
        maxBytes, why);
}

std::optional<ConfinedPlace> NamedPlace(std::string_view path, std::string& why) {
    const std::size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name.empty() || name == "." || name == "..") {
        why = "it names no file";
        return std::nullopt;
    }
    // A bare "x" lies in ".", and "/x" needs its own case because the text before its slash is
    // empty.
    const std::string folderName =
        slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(path.substr(0, slash));
    OwnedFd folder(::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Ok()) {
        why = "its folder: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    return ConfinedPlace{std::move(folder), std::move(name)};
}

// A link counts as existing even when its target is missing. Only ENOENT means vacant; other
// errors give false with a reason. The answer can be outdated by the time of creation, which is
// why CreateNew tests again.
bool Vacant(const ConfinedPlace& place, std::string& why) {
    struct stat info {};
    if (::fstatat(place.folder.Get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        why = "it exists already";
        return false;
    }
    if (errno == ENOENT) return true;
    why = Reason(errno);
    return false;
}

OwnedFd CreateNew(const ConfinedPlace& place, std::string& why) {
    // O_EXCL makes the test and the creation one step, so a file that appeared meanwhile is not
    // overwritten.
    OwnedFd file(::openat(place.folder.Get(), place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666));
    if (!file.Ok()) why = errno == EEXIST ? "it exists already" : Reason(errno);
    return file;
}

void Remove(const ConfinedPlace& place) { ::unlinkat(place.folder.Get(), place.name.c_str(), 0); }

// All or nothing: the first failure stops the loop and the files made so far are removed. Entries
// with an empty name are skipped; the others must have their place set.
std::string CreateAll(std::initializer_list<NewFile*> files) {
    std::string failed;
    for (NewFile* file : files) {
        if (file->name.empty()) continue;
        std::string why;
        file->file = CreateNew(*file->place, why);
        if (!file->file.Ok()) {
            failed = "cannot create " + file->name + ": " + why;
            break;
        }
    }
    if (!failed.empty()) RemoveAll(files);
    return failed;
}

void RemoveAll(std::initializer_list<NewFile*> files) {
    for (NewFile* file : files) {
        // An open descriptor marks a file that was created here. If the second of two names
        // already exists, the first file is removed and the second is left untouched. A file whose
        // descriptor was closed earlier is also kept.
        if (file->file.Ok()) Remove(*file->place);
        file->file.Close();
    }
}

}  // namespace sim
