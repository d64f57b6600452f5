#include "ide/pci_functions.h"

#include <charconv>
#include <string_view>

namespace ide {
namespace {

constexpr std::string_view kDevices = "/sys/bus/pci/devices/";
// sysfs attributes are a line or a few; config is 4096 bytes at most.
constexpr std::size_t kMaxAttributeBytes = 4096;

constexpr std::uint64_t kResourceIo = 0x100;  // IORESOURCE_IO

// A number as the kernel writes it: 0x-prefixed hex.
template <typename T>
std::optional<T> ParseHex(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Lines of "start end flags", one a BAR, BAR0 first.
std::array<PciFunction::Bar, 6> ParseResources(std::string_view text) {
    std::array<PciFunction::Bar, 6> bars{};
    for (PciFunction::Bar& bar : bars) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        std::array<std::uint64_t, 3> values{};
        bool whole = true;
        for (std::uint64_t& value : values) {
            const std::size_t space = line.find(' ');
            const std::optional<std::uint64_t> parsed = ParseHex<std::uint64_t>(line.substr(0, space));
            line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
            whole = whole && parsed.has_value();
            value = parsed.value_or(0);
        }
        // A line that is not whole tells nothing of its BAR: unassigned.
        if (whole && values[1] >= values[0]) bar = {values[0], values[1], values[2]};
    }
    return bars;
}

}  // namespace

bool PciFunction::Bar::IsIo() const { return (flags & kResourceIo) != 0 && Size() != 0; }

std::optional<std::uint8_t> PciFunction::ConfigByte(std::size_t offset) const {
    if (offset >= config.size()) return std::nullopt;
    return static_cast<std::uint8_t>(config[offset]);
}

std::optional<bool> PciFunction::InD0() const {
    if (powerState) return *powerState == "D0";
    constexpr std::size_t kCapabilityPointer = 0x34;
    constexpr std::uint8_t kStatusHasCapabilities = 0x10;  // status register, low byte
    constexpr std::uint8_t kPowerManagement = 0x01;
    const std::optional<std::uint8_t> status = ConfigByte(0x06);
    if (!status) return std::nullopt;
    if ((*status & kStatusHasCapabilities) == 0) return true;
    std::optional<std::uint8_t> at = ConfigByte(kCapabilityPointer);
    // At most 48 capabilities fit the 192 bytes after the header: a longer
    // chain is a loop.
    for (int hops = 0; hops < 48 && at && *at >= 0x40; ++hops) {
        const std::optional<std::uint8_t> id = ConfigByte(*at & 0xFC);
        if (!id) return std::nullopt;  // beyond what this process may read
        if (*id == kPowerManagement) {
            const std::optional<std::uint8_t> control = ConfigByte((*at & 0xFC) + 4u);
            if (!control) return std::nullopt;
            return (*control & 0x03) == 0;
        }
        at = ConfigByte((*at & 0xFC) + 1u);
    }
    if (at && *at < 0x40) return true;  // the chain ended: no such capability
    return std::nullopt;
}

std::vector<PciFunction> ReadPciFunctions(platform::SystemFiles& files) {
    std::vector<PciFunction> functions;
    for (const std::string& address : files.List(kDevices)) {
        const std::string folder = std::string(kDevices) + address + "/";
        const auto vendor = ParseHex<std::uint16_t>(files.Read(folder + "vendor", kMaxAttributeBytes).value_or(""));
        const auto device = ParseHex<std::uint16_t>(files.Read(folder + "device", kMaxAttributeBytes).value_or(""));
        const auto classCode = ParseHex<std::uint32_t>(files.Read(folder + "class", kMaxAttributeBytes).value_or(""));
        // A function the kernel does not describe whole is none to take.
        if (!vendor || !device || !classCode) continue;
        PciFunction function;
        function.address = address;
        function.vendor = *vendor;
        function.device = *device;
        function.classCode = *classCode;
        function.config = files.Read(folder + "config", kMaxAttributeBytes).value_or("");
        function.bars = ParseResources(files.Read(folder + "resource", kMaxAttributeBytes).value_or(""));
        function.driver = files.LinkName(folder + "driver");
        if (auto state = files.Read(folder + "power_state", kMaxAttributeBytes)) function.powerState = Trimmed(*state);
        functions.push_back(std::move(function));
    }
    return functions;
}

std::string ShortPciAddress(const std::string& address) {
    return address.starts_with("0000:") ? address.substr(5) : address;
}

}  // namespace ide
