#pragma once
#include <string>

#include "stick/menu/volumes.h"

namespace menu {

// mount(2) and umount2(2), and what root/proc/mounts says.
class LinuxVolumes final : public Volumes {
public:
    bool Mount(const std::string& device, const std::string& point, bool readOnly) override;
    bool Unmount(const std::string& point) override;
    void Detach(const std::string& point) override;
    std::optional<Mounted> At(const std::string& point) override;
    std::optional<std::uint64_t> FreeKiB(const std::string& point) override;
    void Sync() override;
};

}  // namespace menu
