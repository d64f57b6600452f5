#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_store.h"

namespace host {

// The system calls by which a new file reaches the disk; a test puts its own
// in their place to watch them or make them fail.
struct FileCalls {
    std::function<int(int folder, const char* name, int flags, mode_t mode)> openAt;
    std::function<int(int fd)> fsync;
};
FileCalls SystemFileCalls();

// The folder that holds path's last part: "." for a bare name.
std::string FolderOf(std::string_view path);

// Files on a Linux host. A new file is written under a short temporary name
// of its own in the same folder (created exclusively, so nothing there is
// followed or overwritten), flushed to the disk, and only then given its
// name by a rename that never replaces an existing file; the folder is
// flushed after it. Any failure on the way removes what was made.
class HostFileStore final : public platform::FileStore {
public:
    explicit HostFileStore(FileCalls calls = SystemFileCalls()) : calls_(std::move(calls)) {}

    Result CheckNewFileTarget(std::string_view path) override;
    Result CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes,
                         const std::function<bool()>& stopRequested) override;
    // By stat(2), through links; a new file by the one made for the moment
    // (openAt, exclusively). Where none can be made, its folder and its name
    // with the ASCII letters in one case, as FAT, the stick's file system,
    // takes them.
    std::vector<std::optional<Identity>> IdentitiesOf(std::span<const std::string_view> paths) override;
    Result ReadWholeFile(std::string_view path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) override;

private:
    FileCalls calls_;
};

}  // namespace host
