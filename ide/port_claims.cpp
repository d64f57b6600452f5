#include "ide/port_claims.h"

#include <algorithm>
#include <charconv>

namespace ide {
namespace {

struct Line {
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

std::optional<Line> ParseLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) return std::nullopt;
    Line parsed{indent / 2, 0, 0, {}};
    const char* end = line.data() + line.size();
    const auto first = std::from_chars(line.data() + indent, end, parsed.first, 16);
    if (first.ec != std::errc{} || first.ptr == end || *first.ptr != '-') return std::nullopt;
    const auto last = std::from_chars(first.ptr + 1, end, parsed.last, 16);
    const std::string_view rest(last.ptr, static_cast<std::size_t>(end - last.ptr));
    if (last.ec != std::errc{} || !rest.starts_with(" : ")) return std::nullopt;
    parsed.name = rest.substr(3);
    return parsed;
}

std::string DeviceAbove(const std::vector<Line>& ancestors) {
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        if (IsPciAddress(it->name)) return std::string(it->name);
    }
    return {};
}

}  // namespace

PortClaims PortClaims::Parse(std::string_view text) {
    PortClaims claims;
    std::vector<Line> ancestors;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::optional<Line> line = ParseLine(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line) continue;
        claims.addressesShown_ = claims.addressesShown_ || line->last != 0;
        if (ancestors.size() > line->depth) ancestors.resize(line->depth);
        if (!IsResourceOnly(line->name)) {
            claims.claims_.push_back({line->first, line->last, {std::string(line->name), DeviceAbove(ancestors)}});
        }
        ancestors.push_back(*line);
    }
    return claims;
}

std::optional<PortHolder> PortClaims::HolderOf(std::uint32_t first, std::uint32_t count) const {
    const std::uint32_t end = first + count;
    for (const Claim& claim : claims_) {
        if (claim.first < end && claim.last >= first) return claim.holder;
    }
    return std::nullopt;
}

std::optional<PortHolder> PortClaims::HolderOf(const IdeChannel& channel) const {
    if (auto holder = HolderOf(channel.commandBase, kCommandBlockPorts)) return holder;
    return HolderOf(channel.controlPort, 1);
}

}  // namespace ide
