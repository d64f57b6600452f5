#include "ide/pnp_ide_channels.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "ide/channel_overlap.h"

namespace ide {
namespace {

constexpr std::string_view kPnpDevices = "/sys/bus/pnp/devices/";
constexpr std::string_view kIdeId = "PNP0600";
constexpr std::size_t kMaxPnpAttributeBytes = 4096;  // the kernel writes a page at most

struct IoRange {
    std::uint32_t first;
    std::uint32_t last;
};

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    }
    return lines;
}

bool HasIdeId(std::string_view ids) {
    for (std::string_view id : Lines(ids)) {
        if (id == kIdeId) return true;
    }
    return false;
}

std::optional<std::uint32_t> Hex(std::string_view text) {
    if (!text.starts_with("0x")) return std::nullopt;
    text.remove_prefix(2);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "io 0x1e8-0x1ef", in the order the kernel gives them; "io disabled" is
// kept as an empty range, for the order is what names the control port.
std::vector<std::optional<IoRange>> IoResources(const std::vector<std::string_view>& lines) {
    std::vector<std::optional<IoRange>> ranges;
    for (std::string_view line : lines) {
        if (!line.starts_with("io ")) continue;
        line.remove_prefix(3);
        const std::size_t dash = line.find('-');
        const auto first = Hex(line.substr(0, dash));
        const auto last = Hex(dash == std::string_view::npos ? std::string_view{} : line.substr(dash + 1));
        if (first && last && *last >= *first) {
            ranges.push_back(IoRange{*first, *last});
        } else {
            ranges.push_back(std::nullopt);
        }
    }
    return ranges;
}

// The channel of a device's resources, or why there is none.
std::optional<IdeChannel> ChannelOf(const std::string& device, std::string_view resources, std::string& why) {
    const std::vector<std::string_view> lines = Lines(resources);
    if (lines.empty() || lines.front() != "state = active") {
        why = "it is not active (its card or the PC's firmware left it off)";
        return std::nullopt;
    }
    const std::vector<std::optional<IoRange>> io = IoResources(lines);
    if (io.size() < 2 || !io[0] || !io[1]) {
        why = "it was not given a command block and a control port";
        return std::nullopt;
    }
    if (io[0]->last - io[0]->first + 1 < kCommandBlockPorts || io[0]->last > 0xFFFF || io[1]->first > 0xFFFF) {
        why = "its ports are not an IDE channel's";
        return std::nullopt;
    }
    IdeChannel channel;
    channel.kind = ChannelKind::IsaPnp;
    channel.commandBase = static_cast<std::uint16_t>(io[0]->first);
    channel.controlPort = static_cast<std::uint16_t>(io[1]->first);
    char base[8];
    std::snprintf(base, sizeof base, "0x%03X", channel.commandBase);
    channel.name.Assign("PnP " + device + " " + base);
    channel.source.Assign(device + " " + std::string(kIdeId));
    if (InCommandBlock(channel.controlPort, channel)) {
        why = "its ports are not an IDE channel's";
        return std::nullopt;
    }
    return channel;
}

}  // namespace

void FindPnpChannels(platform::SystemFiles& files, const PortClaims& claims, ChannelFindings& findings) {
    for (const std::string& device : files.List(kPnpDevices)) {
        const std::string folder = std::string(kPnpDevices) + device + "/";
        if (!HasIdeId(files.Read(folder + "id", kMaxPnpAttributeBytes).value_or(""))) continue;
        std::string why;
        const std::optional<IdeChannel> channel =
            ChannelOf(device, files.Read(folder + "resources", kMaxPnpAttributeBytes).value_or(""), why);
        if (!channel) {
            findings.notTaken.push_back("PnP IDE device " + device + " is not taken: " + why + ".");
        } else if (auto driver = files.LinkName(folder + "driver")) {
            findings.held.push_back({*channel, {*driver, device, "pnp"}});
        } else if (auto holder = claims.HolderOf(*channel)) {
            findings.held.push_back({*channel, *holder});
        } else {
            findings.channels.push_back(*channel);
        }
    }
}

}  // namespace ide
