#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace menu {

// The files on the mounted stick, by path.
class StickFiles {
public:
    struct Entry {
        std::string name;
        std::uint64_t bytes = 0;
    };
    virtual ~StickFiles() = default;
    // The regular files in a folder.
    virtual std::vector<Entry> List(const std::string& folder) = 0;
    virtual bool Exists(const std::string& path) = 0;
    virtual void MakeFolders(const std::string& path) = 0;
    // None when it cannot be read or holds more than maxBytes.
    virtual std::optional<std::vector<std::uint8_t>> Read(const std::string& path, std::uint64_t maxBytes) = 0;
    // A new file to that is from's copy, it and its folder on the disk.
    virtual bool CopyAndFlush(const std::string& from, const std::string& to) = 0;
    // A file, or an empty folder.
    virtual bool Remove(const std::string& path) = 0;
};

}  // namespace menu
