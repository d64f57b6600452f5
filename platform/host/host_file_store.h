#pragma once
#include "platform/file_store.h"

namespace host {

// Files on a Linux host. A new file is written under a temporary name of
// its own in the same folder (created exclusively, so nothing there is
// followed or overwritten), flushed to the disk, and only then given its
// name by a rename that never replaces an existing file; the folder is
// flushed after it. Any failure on the way removes the temporary file.
class HostFileStore final : public platform::FileStore {
public:
    bool Exists(std::string_view path) override;
    Result CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes) override;
    Result ReadWholeFile(std::string_view path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) override;
};

}  // namespace host
