#include "stick/menu/linux/linux_volumes.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <vector>

namespace menu {

namespace {

// /proc/mounts writes a space in a name as \040: the stick's mount point has none.
constexpr std::size_t kMaxMountsBytes = 1 << 20;

std::string ReadMounts() {
    const int fd = ::open("/proc/mounts", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0 || text.size() > kMaxMountsBytes) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace

bool LinuxVolumes::Mount(const std::string& device, const std::string& point, bool readOnly) {
    // Its writes sent on at once: a stick is pulled out without warning.
    constexpr const char* kOptions = "flush";
    const unsigned long flags = MS_NOATIME | MS_NOSUID | MS_NODEV | MS_NOEXEC;
    if (!readOnly && ::mount(device.c_str(), point.c_str(), "vfat", flags, kOptions) == 0) return true;
    // A write-protected stick is mounted read-only, as mount(8) does.
    if (!readOnly && errno != EROFS && errno != EACCES) return false;
    return ::mount(device.c_str(), point.c_str(), "vfat", flags | MS_RDONLY, kOptions) == 0;
}

bool LinuxVolumes::Unmount(const std::string& point) { return ::umount2(point.c_str(), 0) == 0; }

void LinuxVolumes::Detach(const std::string& point) { ::umount2(point.c_str(), MNT_DETACH); }

std::optional<Volumes::Mounted> LinuxVolumes::At(const std::string& point) {
    std::istringstream lines(ReadMounts());
    std::optional<Mounted> found;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device, at, type, options;
        if (!(fields >> device >> at >> type >> options) || at != point) continue;
        // The last mount on a point is the one seen there.
        found = Mounted{device, options == "ro" || options.rfind("ro,", 0) == 0};
    }
    return found;
}

std::optional<std::uint64_t> LinuxVolumes::FreeKiB(const std::string& point) {
    struct statvfs stats {};
    if (::statvfs(point.c_str(), &stats) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(stats.f_bavail) * stats.f_frsize / 1024;
}

void LinuxVolumes::Sync() { ::sync(); }

}  // namespace menu
