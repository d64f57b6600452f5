#include "stick/menu/linux/sysfs_block_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/host/fd_read.h"
#include "stick/menu/boot_sector.h"

namespace menu {

namespace {

// A partition's size in sectors, in decimal digits and a newline.
constexpr std::size_t kMaxSizeChars = 32;

// The kernel's names are short and plain; anything else is no partition here.
bool PlainName(const std::string& name) {
    return !name.empty() && name.size() <= 32 && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

}  // namespace

std::vector<Partition> SysfsBlockDevices::Partitions() {
    std::vector<Partition> partitions;
    const std::string folder = root_ + "/sys/class/block";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return partitions;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!PlainName(name)) continue;
        const std::string at = folder + "/" + name;
        if (::access((at + "/partition").c_str(), F_OK) != 0) continue;
        Partition partition;
        partition.name = name;
        if (const std::optional<std::string> size = host::ReadSmallFile(at + "/size", kMaxSizeChars)) {
            partition.sectors = std::strtoull(size->c_str(), nullptr, 10);
        }
        partitions.push_back(std::move(partition));
    }
    ::closedir(dir);
    std::sort(partitions.begin(), partitions.end(), [](const Partition& a, const Partition& b) { return a.name < b.name; });
    return partitions;
}

std::string SysfsBlockDevices::DevicePath(const Partition& partition) { return root_ + "/dev/" + partition.name; }

std::optional<std::vector<std::uint8_t>> SysfsBlockDevices::FirstSector(const Partition& partition) {
    // Non-blocking: a device that is going away answers at once.
    const int fd = ::open(DevicePath(partition).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::vector<std::uint8_t> sector(kSectorBytes);
    std::size_t done = 0;
    while (done < sector.size()) {
        const ssize_t got = ::read(fd, sector.data() + done, sector.size() - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (done < sector.size()) return std::nullopt;
    return sector;
}

}  // namespace menu
