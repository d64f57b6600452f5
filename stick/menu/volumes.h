#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace menu {

// The stick's file system, mounted and unmounted.
class Volumes {
public:
    struct Mounted {
        std::string device;
        bool readOnly = false;
    };
    virtual ~Volumes() = default;
    // FAT, its writes sent on at once (a stick is pulled out without
    // warning); a write-protected stick read-only. readOnly: read-only in any case.
    virtual bool Mount(const std::string& device, const std::string& point, bool readOnly) = 0;
    // False while it is in use; then it stays mounted.
    virtual bool Unmount(const std::string& point) = 0;
    // Unmounted once nothing uses it any more: for a device that is gone.
    virtual void Detach(const std::string& point) = 0;
    virtual std::optional<Mounted> At(const std::string& point) = 0;
    virtual std::optional<std::uint64_t> FreeKiB(const std::string& point) = 0;
    // Everything written so far onto the disks.
    virtual void Sync() = 0;
};

}  // namespace menu
