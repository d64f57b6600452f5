#pragma once
// Files that a scenario names, below a folder it may not leave: the chip
// contents it reads and the files a run writes. No symbolic link is
// followed on the way or at the end, so a link cannot lead elsewhere.
// Files the user names are made new the same way, from the folder named.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// A file descriptor, closed when it goes.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();

    int Get() const { return fd_; }
    bool Ok() const { return fd_ >= 0; }
    // Closes it now: false when the close reports an error (a write lost).
    bool Close();

private:
    int fd_ = -1;
};

// Where a relative path leads: the open folder that holds its last part,
// and that part.
struct ConfinedPlace {
    OwnedFd folder;
    std::string name;
};

// Walks the folders of path from the folder base (the current one when
// empty; base itself may be reached through links), refusing an absolute path, a "..", a path that names no file
// and a folder on the way that is missing or a link. The reason, for the
// user, when there is no place.
std::optional<ConfinedPlace> FindPlace(const std::string& base, std::string_view path, std::string& why);

// The regular file at the place, of at most maxBytes, its size checked
// before it is read: a folder, a device or a FIFO is refused at once.
std::optional<std::vector<std::uint8_t>> ReadRegularFile(const ConfinedPlace& place, std::size_t maxBytes,
                                                         std::string& why);

// Where a path the user named leads: its folder as named (a link on the
// way is the user's own), and its last part, which must name a file.
std::optional<ConfinedPlace> NamedPlace(std::string_view path, std::string& why);

// True when nothing, not even a link, has the place's name; the reason
// when something has or the name cannot be looked up.
bool Vacant(const ConfinedPlace& place, std::string& why);

// A new file at the place, never made through a link nor over a file
// that exists.
OwnedFd CreateNew(const ConfinedPlace& place, std::string& why);
// Takes away a file that CreateNew made.
void Remove(const ConfinedPlace& place);

// A file a run writes, made new at its place.
struct NewFile {
    std::string name;  // as the user or the scenario gave it; empty: not written
    std::optional<ConfinedPlace> place;
    OwnedFd file;
};

// Makes each named file at its place, or none: empty, or what could not be
// made, with nothing left of the others.
std::string CreateAll(std::initializer_list<NewFile*> files);
// Takes away the files that CreateAll made.
void RemoveAll(std::initializer_list<NewFile*> files);

}  // namespace sim
