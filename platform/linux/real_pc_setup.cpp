/*
 * Decides whether this PC can be driven and hands back either a refusal or the port object to use.
 * The checks run in a fixed order (machine, /proc/ioports, port access, hidden addresses), and the
 * first failure ends the setup. Ports are granted before the user-named channels are probed, as an
 * in instruction without a grant would raise SIGSEGV.
 */
#include "platform/linux/real_pc_setup.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/linux/linux_ports.h"
#include "platform/linux/port_access.h"
#include "platform/linux/port_instructions.h"

namespace realpc {
namespace {

// The whole text of a file, or the errno of the failure.
int ReadFile(const char* path, std::string& text) {
    std::ifstream in(path);
    // Callers take 0 as success, so a failure that left errno at 0 is reported as ENOENT.
    if (!in) return errno != 0 ? errno : ENOENT;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return 0;
}

Lockdown ReadLockdown() {
    std::string text;
    if (ReadFile("/sys/kernel/security/lockdown", text) != 0) return Lockdown::Unknown;
    return ParseLockdown(text);
}

constexpr std::uint16_t kStatusOffset = 7;

std::vector<PortRange> RangesOf(const std::vector<ChannelPorts>& channels) {
    std::vector<PortRange> ranges;
    for (const ChannelPorts& channel : channels) {
        ranges.push_back({channel.commandBase, kChannelPortCount});
        ranges.push_back({channel.controlPort, 1});
    }
    return ranges;
}

}  // namespace

RealPcSetup SetUpRealPc(const std::function<PortPlan(std::string_view ioports)>& plan) {
    RealPcSetup setup;
    utsname system{};
    if (::uname(&system) == 0) {
        setup.refusal = MachineRefusal(system.machine);
        if (setup.refusal) return setup;
    }
    std::string ioports;
    if (const int error = ReadFile("/proc/ioports", ioports); error != 0) {
        setup.refusal = IoportsUnreadableRefusal(error);
        return setup;
    }
    // Port access first: without it, hidden addresses are only a symptom of
    // the missing rights, and being told to use root is what helps.
    const PortPlan ports = plan(ioports);
    int error = OpenSystemControlPort();
    // With the addresses hidden, the plan's channels are not asked for; the answer for port 0x61
    // alone then tells missing rights from hidden addresses.
    if (error == 0 && ports.addressesShown) error = OpenPortRanges(RangesOf(ports.channels));
    if (error != 0) {
        setup.refusal = PortAccessRefusal(error, ::geteuid() == 0, ReadLockdown());
        return setup;
    }
    if (!ports.addressesShown) {
        setup.refusal = IoportsHiddenRefusal();
        return setup;
    }
    for (const ChannelPorts& channel : ports.readFirst) {
        // This probe only reads. Both registers must give 0xFF: a status of 0x50 is enough to keep
        // the channel off the silent list.
        if (InByte(channel.commandBase + kStatusOffset) == 0xFF && InByte(channel.controlPort) == 0xFF) {
            setup.silent.push_back(channel);
        }
    }
    setup.ports = &LinuxPortsFor(ports.legacyHeld, RangesOf(setup.silent));
    return setup;
}

}  // namespace realpc
