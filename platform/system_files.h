#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The running system's own description of the PC, read-only: the files of
// sysfs and procfs (/sys/bus/pci/devices/..., /proc/ioports), named by their
// absolute paths. Hardware found at run time is read through this, so a
// test hands it a tree of its own.
class SystemFiles {
public:
    virtual ~SystemFiles() = default;
    // The whole file, or none when it is missing, not a regular file, cannot
    // be read, or holds more than maxBytes. Bytes as they are (a PCI
    // function's config is binary).
    virtual std::optional<std::string> Read(std::string_view path, std::size_t maxBytes) = 0;
    // The names in a folder, sorted, without "." and ".."; empty when there
    // is no such folder.
    virtual std::vector<std::string> List(std::string_view folder) = 0;
    // The last part of where a symbolic link points (a device's driver link
    // gives the driver's name); none when path is no link.
    virtual std::optional<std::string> LinkName(std::string_view path) = 0;
};

}  // namespace platform
