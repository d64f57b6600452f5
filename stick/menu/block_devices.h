#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace menu {

// A partition the kernel knows, as its sysfs entry tells it.
struct Partition {
    std::string name;  // "sdb1"
    std::uint64_t sectors = 0;
};

// The PC's partitions and their first sectors: the USB sticks come and go.
class BlockDevices {
public:
    virtual ~BlockDevices() = default;
    virtual std::vector<Partition> Partitions() = 0;
    // The device file of a partition, for mounting it.
    virtual std::string DevicePath(const Partition& partition) = 0;
    // None when it cannot be read (pulled out meanwhile, a card reader without a card).
    virtual std::optional<std::vector<std::uint8_t>> FirstSector(const Partition& partition) = 0;
};

}  // namespace menu
