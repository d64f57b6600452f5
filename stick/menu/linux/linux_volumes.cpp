#include "stick/menu/linux/linux_volumes.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace menu {

namespace {

// The few mounts of the stick's system come to far less.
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
    const std::string text = ReadMounts();
    std::optional<Mounted> found;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t newline = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(std::min(newline + 1, rest.size()));
        // device, mount point, type, options, ...: split at spaces, as
        // /proc/mounts writes a space in a name as \040.
        std::string_view fields[4];
        for (std::string_view& field : fields) {
            const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
            line.remove_prefix(start);
            const std::size_t end = std::min(line.find(' '), line.size());
            field = line.substr(0, end);
            line.remove_prefix(end);
        }
        if (fields[1] != point) continue;
        // The last mount on a point is the one seen there.
        const std::string_view options = fields[3];
        found = Mounted{std::string(fields[0]), options == "ro" || options.substr(0, 3) == "ro,"};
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
