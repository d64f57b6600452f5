#include "platform/linux/held_channel_notice.h"

#include <cstdio>
#include <set>

#include "platform/text_wrap.h"

namespace realpc {
namespace {

// A name from the kernel's list as the terminal may show it: a byte that is
// not printable ASCII is shown as '?', so none acts on the terminal.
std::string Shown(std::string name) {
    for (char& c : name) {
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return name;
}

std::string ChannelLine(const IdeChannel& channel, const ChannelHolder& holder) {
    char ports[32];
    std::snprintf(ports, sizeof ports, "ports 0x%03X-0x%03X", channel.basePort,
                  channel.basePort + kChannelPortCount - 1);
    std::string line = "73KV: " + std::string(channel.name) + " (" + ports + ") is in use by the kernel driver " +
                       holder.driver;
    // The device on a line of its own: the usual names then fit the console
    // without a break.
    if (holder.device.empty()) return line + ".\n";
    return line + "\n      (PCI device " + holder.device + ").\n";
}

}  // namespace

std::string HeldChannelNotice(const IoportsScan& scan) {
    std::string notice;
    std::set<std::string> devices;
    std::set<std::string> drivers;
    for (std::size_t i = 0; i < kIdeChannels.size(); ++i) {
        if (!scan.holders[i]) continue;
        const ChannelHolder holder{Shown(scan.holders[i]->driver), Shown(scan.holders[i]->device)};
        notice += ChannelLine(kIdeChannels[i], holder);
        if (!holder.device.empty()) devices.insert(holder.device);
        drivers.insert(holder.driver);
    }
    if (notice.empty()) return notice;
    notice +=
        "73KV does not touch such a channel, and its positions show as \"Doesn't exist\": driving its ports "
        "while the kernel does can corrupt the kernel's I/O to other disks. To flash a drive there, release "
        "the channel first, then run 73KV again:\n";
    for (const std::string& device : devices) {
        notice += "  echo " + device + " > /sys/bus/pci/devices/" + device + "/driver/unbind\n";
    }
    if (!devices.empty()) {
        notice += "  (this takes every disk on that controller away from the system: never do it for the "
                  "controller of the disk the system runs from; boot a rescue system instead), or\n";
    }
    for (const std::string& driver : drivers) {
        notice += "  boot without the driver " + driver + " (for a module: modprobe.blacklist=" + driver +
                  " on the kernel command line).\n";
    }
    // Driver and device names come from the kernel's list, of any length.
    return platform::WrapToColumns(notice);
}

}  // namespace realpc
