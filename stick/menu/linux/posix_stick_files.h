#pragma once
#include "stick/menu/stick_files.h"

namespace menu {

// The stick's files through POSIX calls; a folder given is made with its parents.
class PosixStickFiles final : public StickFiles {
public:
    std::vector<Entry> List(const std::string& folder) override;
    bool Exists(const std::string& path) override;
    void MakeFolders(const std::string& path) override;
    std::optional<std::vector<std::uint8_t>> Read(const std::string& path, std::uint64_t maxBytes) override;
    bool CopyAndFlush(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
};

}  // namespace menu
