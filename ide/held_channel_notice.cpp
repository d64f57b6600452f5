/*
 * Writes the notice about channels that kernel drivers hold. HeldChannelNotice makes one pass over
 * the entries, adding a line for each and collecting the distinct devices and drivers, then
 * appends the release instructions built from those two sets. Wrapping comes last, over the whole
 * text.
 */
#include "ide/held_channel_notice.h"

#include <cstdio>
#include <set>

#include "platform/printable_text.h"
#include "platform/text_wrap.h"

namespace ide {
namespace {

using platform::Printable;

std::string ChannelLine(const IdeChannel& channel, const PortHolder& holder) {
    // The ports and the device on a line of their own: the usual names then
    // fit the console without a break.
    std::string line = "73KV: " + std::string(channel.name.View()) + " is in use by the kernel driver " +
                       holder.driver + "\n      (" + PortsText(channel);
    // A holder without a device leaves only the ports between the parentheses.
    if (!holder.device.empty()) line += "; " + DeviceText(holder);
    return line + ").\n";
}

}  // namespace

std::string DeviceText(const PortHolder& holder) {
    if (holder.device.empty()) return {};
    // Any bus other than "pnp" reads as PCI.
    return std::string(holder.bus == "pnp" ? "PnP" : "PCI") + " device " + holder.device;
}

std::string PortsText(const IdeChannel& channel) {
    char ports[48];
    // The last port is the base plus 7: 0x1F0 gives 0x1F0-0x1F7.
    std::snprintf(ports, sizeof ports, "ports 0x%03X-0x%03X, 0x%03X", channel.commandBase,
                  channel.commandBase + kCommandBlockPorts - 1, channel.controlPort);
    return ports;
}

std::string HeldChannelNotice(std::span<const HeldChannel> held) {
    std::string notice;
    std::set<std::pair<std::string, std::string>> devices;  // bus, device
    std::set<std::string> drivers;
    for (const HeldChannel& entry : held) {
        // The sets are filled from the same converted copy as the line, so the instructions name a
        // device and a driver just as the line above them does.
        const PortHolder holder{Printable(entry.holder.driver), Printable(entry.holder.device),
                                Printable(entry.holder.bus)};
        notice += ChannelLine(entry.channel, holder);
        // Two channels of one controller share a device, so the set yields a single unbind command
        // for both. An entry without a device gets none, as there would be no path to write to.
        if (!holder.device.empty()) devices.insert({holder.bus, holder.device});
        drivers.insert(holder.driver);
    }
    // Each entry adds a line, so an empty notice means that nothing is held and the instructions
    // are left out.
    if (notice.empty()) return notice;
    notice +=
        "73KV does not touch such a channel, and its positions show as \"Doesn't exist\" (one beside the "
        "legacy pair is left out of the list): driving its ports while the kernel does can corrupt the "
        "kernel's I/O to other disks. To flash a drive there, release the channel first, then run 73KV "
        "again:\n";
    for (const auto& [bus, device] : devices) {
        notice += "  echo " + device + " > /sys/bus/" + bus + "/devices/" + device + "/driver/unbind\n";
    }
    // The warning ends in "or" to lead into the boot advice; with no device to unbind, that advice
    // stands alone as the only way.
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

}  // namespace ide
