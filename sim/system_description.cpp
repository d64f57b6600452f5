/*
 * Turns channel specs into the text and binary files that a Linux kernel would show for them. Plug
 * and Play channels are written one by one as they are met, while PCI channels are first gathered
 * by address, because two of them can belong to one function. Both kinds append their port ranges
 * to one shared string, which becomes /proc/ioports at the end. The order of the appends matters
 * there, since a range's parent is the nearest line above it with less indentation.
 */
#include "sim/system_description.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace sim {

namespace {

constexpr std::uint16_t kCommandBlockPorts = 8;
constexpr std::uint16_t kControlBlockPorts = 4;
constexpr std::uint16_t kControlOffset = 2;
constexpr std::uint64_t kIoResource = 0x00040101;  // IORESOURCE_IO, sized, as the kernel writes a BAR's flags
// The configuration space as root reads it: the header and the capabilities' room.
constexpr std::size_t kConfigBytes = 256;
constexpr std::uint8_t kIdeClass = 0x01;
constexpr std::uint8_t kIdeSubclass = 0x01;
constexpr std::uint8_t kBusMaster = 0x80;
constexpr std::uint8_t kCommandIoSpace = 0x01;

// The format must take one unsigned value and give at most 23 characters, or the text is cut.
std::string Hex(unsigned value, const char* format) {
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Depth is the nesting level, two blanks each: depth 1 with 0xd000 to 0xd007 gives "  d000-d007 :
// name".
std::string Range(unsigned first, unsigned last, int depth, const std::string& name) {
    char text[96];
    std::snprintf(text, sizeof text, "%*s%04x-%04x : %s\n", 2 * depth, "", first, last, name.c_str());
    return text;
}

std::string ResourceLine(std::uint64_t start, std::uint64_t end, std::uint64_t flags) {
    char text[80];
    std::snprintf(text, sizeof text, "0x%016llx 0x%016llx 0x%016llx\n", static_cast<unsigned long long>(start),
                  static_cast<unsigned long long>(end), static_cast<unsigned long long>(flags));
    return text;
}

// A PCI function's channels by their number, 1 and 2: the first spec of a
// function gives its ids and state.
struct Function {
    const ChannelSpec* first = nullptr;
    std::array<const ChannelSpec*, 2> channels{};
};

// Needs function.first set; either channel may be null. Ids, driver, power state and the extra
// configuration byte come from the first spec alone, the port ranges from each channel's own.
void DescribePciFunction(const Function& function, SimSystemFiles& files, std::string& ioports) {
    const ChannelSpec& f = *function.first;
    const std::string folder = "/sys/bus/pci/devices/" + f.address + "/";
    // Gathers the class code's lowest byte: a bit is added below for each channel present, so both
    // channels give 0x80 | 0x01 | 0x04 = 0x85.
    std::uint8_t interface = kBusMaster;
    std::string resource;
    for (int index = 0; index < 2; ++index) {
        const ChannelSpec* channel = function.channels[static_cast<std::size_t>(index)];
        if (channel == nullptr) {
            // An absent channel still takes its two lines, because a reader knows a resource by
            // its line number: channel 2 is on the third and fourth.
            resource += ResourceLine(0, 0, 0) + ResourceLine(0, 0, 0);
            continue;
        }
        interface |= static_cast<std::uint8_t>(index == 0 ? 0x01 : 0x04);
        // The spec names the control register itself, which lies 2 into its block of 4 ports:
        // 0xd102 gives the block 0xd100 to 0xd103.
        const unsigned control = channel->controlPort - kControlOffset;
        resource += ResourceLine(channel->commandBase, channel->commandBase + kCommandBlockPorts - 1u, kIoResource);
        resource += ResourceLine(control, control + kControlBlockPorts - 1u, kIoResource);
        for (const auto& [first, count] : {std::pair<unsigned, unsigned>{channel->commandBase, kCommandBlockPorts},
                                           std::pair<unsigned, unsigned>{control, kControlBlockPorts}}) {
            ioports += Range(first, first + count - 1, 1, f.address);
            if (f.driver) ioports += Range(first, first + count - 1, 2, *f.driver);
        }
    }
    // Two unused resources bring the list to six lines, one for each base address register of the
    // function.
    for (int line = 0; line < 2; ++line) resource += ResourceLine(0, 0, 0);
    std::string config(kConfigBytes, '\0');
    // Configuration space is little-endian, so the low byte of each id goes first: 0x1234 is
    // stored as 34 12.
    config[0x00] = static_cast<char>(f.vendor), config[0x01] = static_cast<char>(f.vendor >> 8);
    config[0x02] = static_cast<char>(f.device), config[0x03] = static_cast<char>(f.device >> 8);
    config[0x04] = static_cast<char>(f.ioEnabled ? kCommandIoSpace : 0);
    config[0x09] = static_cast<char>(interface);
    config[0x0A] = static_cast<char>(kIdeSubclass), config[0x0B] = static_cast<char>(kIdeClass);
    // Comes after the fixed fields, so a spec can override one of them as well as set a byte of
    // its own.
    if (f.configByte) config[f.configByte->first] = static_cast<char>(f.configByte->second);
    files.AddFile(folder + "vendor", Hex(f.vendor, "0x%04x\n"));
    files.AddFile(folder + "device", Hex(f.device, "0x%04x\n"));
    // Built from the same three values as configuration bytes 0x09 to 0x0B, so the two files
    // agree; with both channels it reads 0x010185.
    files.AddFile(folder + "class", Hex(kIdeClass << 16 | kIdeSubclass << 8 | interface, "0x%06x\n"));
    files.AddFile(folder + "config", config);
    files.AddFile(folder + "resource", resource);
    files.AddFile(folder + "power_state", f.powerState + "\n");
    if (f.driver) files.AddLink(folder + "driver", *f.driver);
}

void DescribePnpDevice(const ChannelSpec& d, SimSystemFiles& files, std::string& ioports) {
    const std::string folder = "/sys/bus/pnp/devices/" + d.pnpDevice + "/";
    files.AddFile(folder + "id", d.pnpId + "\n");
    files.AddFile(folder + "resources", std::string(d.active ? "state = active\n" : "state = disabled\n") + "io " +
                                            Hex(d.commandBase, "0x%x") + "-" +
                                            Hex(d.commandBase + kCommandBlockPorts - 1u, "0x%x") + "\nio " +
                                            Hex(d.controlPort, "0x%x") + "-" + Hex(d.controlPort, "0x%x") + "\n");
    if (d.driver) files.AddLink(folder + "driver", *d.driver);
    // A disabled device keeps its sysfs entry but holds no ports, so /proc/ioports gets nothing
    // from it.
    if (!d.active) return;
    for (const auto& [first, last] : {std::pair<unsigned, unsigned>{d.commandBase, d.commandBase + 7u},
                                      std::pair<unsigned, unsigned>{d.controlPort, d.controlPort}}) {
        ioports += Range(first, last, 0, "pnp " + d.pnpDevice);
        if (d.driver) ioports += Range(first, last, 1, *d.driver);
    }
}

}  // namespace

void DescribeSystem(std::span<const ChannelSpec> channels, std::span<const PortClaimSpec> claims,
                    SimSystemFiles& files) {
    std::string ioports = Range(0x0020, 0x0021, 0, "pic1") + Range(0x0061, 0x0061, 0, "PNP0800:00");
    for (const PortClaimSpec& claim : claims) ioports += Range(claim.first, claim.last, 0, claim.name);
    std::map<std::string, Function> functions;
    for (const ChannelSpec& channel : channels) {
        if (channel.kind == ChannelSpec::Kind::Pnp) DescribePnpDevice(channel, files, ioports);
        if (channel.kind != ChannelSpec::Kind::Pci) continue;
        Function& function = functions[channel.address];
        // The pointers refer to the caller's span, which stays in place for the whole call. A
        // later spec with the same address and number replaces the earlier one in its slot but not
        // as first.
        if (function.first == nullptr) function.first = &channel;
        function.channels[channel.number == 2 ? 1 : 0] = &channel;
    }
    // The PCI functions' ranges within their bus's, a driver's claims within those.
    ioports += Range(0x0d00, 0xffff, 0, "PCI Bus 0000:00");
    // The map yields the functions sorted by address text, whatever the order of the specs.
    for (const auto& [address, function] : functions) DescribePciFunction(function, files, ioports);
    files.AddFile("/proc/ioports", ioports);
}

}  // namespace sim
