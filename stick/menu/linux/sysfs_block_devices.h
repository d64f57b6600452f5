#pragma once
#include <string>

#include "stick/menu/block_devices.h"

namespace menu {

// The partitions in root/sys/class/block (each entry with a "partition"
// file; "size" in 512-byte sectors) and their device files in root/dev:
// root is "" on the PC, a tree of its own in a test.
class SysfsBlockDevices final : public BlockDevices {
public:
    explicit SysfsBlockDevices(std::string root = "") : root_(std::move(root)) {}
    std::vector<Partition> Partitions() override;
    std::string DevicePath(const Partition& partition) override;
    std::optional<std::vector<std::uint8_t>> FirstSector(const Partition& partition) override;

private:
    std::string root_;
};

}  // namespace menu
