#include "platform/linux/real_pc_setup.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/linux/held_channel_notice.h"
#include "platform/linux/ioports_scan.h"
#include "platform/linux/linux_ports.h"
#include "platform/linux/port_access.h"

namespace realpc {
namespace {

// The whole text of a file, or the errno of the failure.
int ReadFile(const char* path, std::string& text) {
    std::ifstream in(path);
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

}  // namespace

RealPcSetup SetUpRealPc() {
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
    const IoportsScan scan = ScanIoports(ioports);
    // Port access first: without it, hidden addresses are only a symptom of
    // the missing rights, and being told to use root is what helps.
    HeldChannels all{};
    all.fill(true);
    if (const int error = OpenPortAccess(scan.addressesShown ? scan.Held() : all); error != 0) {
        setup.refusal = PortAccessRefusal(error, ::geteuid() == 0, ReadLockdown());
        return setup;
    }
    if (!scan.addressesShown) {
        setup.refusal = IoportsHiddenRefusal();
        return setup;
    }
    setup.ports = &LinuxPortsFor(scan.Held());
    setup.heldNotice = HeldChannelNotice(scan);
    return setup;
}

}  // namespace realpc
