/*
 * Finds, for each IDE channel, the first claim in a nested range listing that covers any of its
 * ports and is more than a reservation. Lines are parsed one at a time, and each line's depth
 * trims a stack of the claims that enclose it. When a holder is found, that stack supplies the PCI
 * device it sits under.
 */
#include "platform/linux/ioports_scan.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace realpc {
namespace {

// Both ends of the range are inclusive. The name is a view into the scanned text, so a claim must
// not outlive that text.
struct Claim {
    std::size_t depth;
    std::uint32_t first;
    std::uint32_t last;
    std::string_view name;
};

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// text against a shape in which 'h' stands for a hex digit, 'A' for an
// upper-case letter or a digit, and any other character for itself.
bool HasShape(std::string_view text, std::string_view shape) {
    return std::equal(shape.begin(), shape.end(), text.begin(), text.end(), [](char want, char c) {
        if (want == 'h') return IsHex(c);
        if (want == 'A') return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return want == c;
    });
}

// dddd:bb:dd.f, with a domain of four hex digits or more: the range a PCI
// device reserves for itself.
bool IsPciAddress(std::string_view name) {
    constexpr std::string_view kBusDeviceFunction = ":hh:hh.h";
    // The shortest match is 4 + 8 = 12 characters, as in 0000:00:01.1. The test also keeps the
    // subtraction below from wrapping on a short name.
    if (name.size() < 4 + kBusDeviceFunction.size()) return false;
    const std::string_view domain = name.substr(0, name.size() - kBusDeviceFunction.size());
    return std::all_of(domain.begin(), domain.end(), IsHex) &&
           HasShape(name.substr(domain.size()), kBusDeviceFunction);
}

// An ACPI device's own range, e.g. PNP0C09:00 or QEMU0002:00.
bool IsAcpiDevice(std::string_view name) { return HasShape(name, "AAAAAAA:hh") || HasShape(name, "AAAAAAAA:hh"); }

bool IsResourceOnly(std::string_view name) {
    return name.starts_with("PCI Bus ") || name.starts_with("pnp ") || IsPciAddress(name) || IsAcpiDevice(name);
}

std::optional<Claim> ParseLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) return std::nullopt;
    Claim claim{indent / 2, 0, 0, {}};
    const char* end = line.data() + line.size();
    const auto first = std::from_chars(line.data() + indent, end, claim.first, 16);
    if (first.ec != std::errc{} || first.ptr == end || *first.ptr != '-') return std::nullopt;
    const auto last = std::from_chars(first.ptr + 1, end, claim.last, 16);
    // On failure from_chars still leaves ptr inside the line, so this view is valid before last.ec
    // is checked.
    const std::string_view rest(last.ptr, static_cast<std::size_t>(end - last.ptr));
    if (last.ec != std::errc{} || !rest.starts_with(" : ")) return std::nullopt;
    claim.name = rest.substr(3);
    return claim;
}

bool Covers(const Claim& claim, const IdeChannel& channel) {
    // Widened to 32 bits so that the sum cannot wrap at 0xFFFF. This end is exclusive, while a
    // claim's last port is inclusive.
    const std::uint32_t end = std::uint32_t{channel.basePort} + kChannelPortCount;
    return claim.first < end && claim.last >= channel.basePort;
}

std::string DeviceAbove(const std::vector<Claim>& ancestors) {
    // Searched from the innermost claim outwards, so the nearest PCI device wins over one further
    // up.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        if (IsPciAddress(it->name)) return std::string(it->name);
    }
    return {};
}

}  // namespace

HeldChannels IoportsScan::Held() const {
    HeldChannels held{};
    for (std::size_t i = 0; i < holders.size(); ++i) held[i] = holders[i].has_value();
    return held;
}

IoportsScan ScanIoports(std::string_view text) {
    IoportsScan scan;
    std::vector<Claim> ancestors;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::optional<Claim> claim = ParseLine(text.substr(0, newline));
        // Without the npos case, newline + 1 would wrap to 0 on an unterminated last line and the
        // loop would never end.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!claim) continue;
        scan.addressesShown = scan.addressesShown || claim->last != 0;
        // Drops siblings and their children: a line at depth 1 keeps one ancestor. It must come
        // before DeviceAbove, or a device from a finished branch could be named.
        if (ancestors.size() > claim->depth) ancestors.resize(claim->depth);
        for (std::size_t i = 0; i < kIdeChannels.size(); ++i) {
            if (scan.holders[i] || !Covers(*claim, kIdeChannels[i]) || IsResourceOnly(claim->name)) continue;
            scan.holders[i] = ChannelHolder{std::string(claim->name), DeviceAbove(ancestors)};
        }
        // Reservations are pushed too, as they are what DeviceAbove looks for. Pushing last keeps
        // a claim from being its own ancestor.
        ancestors.push_back(*claim);
    }
    return scan;
}

}  // namespace realpc
