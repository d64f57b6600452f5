#include "ide/pci_ide_channels.h"

#include <algorithm>
#include <cstdio>

#include "ide/channel_overlap.h"
#include "ide/vendor_setup_controllers.h"

namespace ide {
namespace {

constexpr std::uint16_t kIdeClass = 0x0101;
constexpr std::uint8_t kCommandIoSpace = 0x01;  // command register, bit 0
constexpr std::uint16_t kControlOffset = 2;     // into the control block BAR
constexpr std::uint64_t kMaxResourcePort = 0xFFFF;

// Mass-storage controllers a technician may take for a way to the drive.
struct StorageClass {
    std::uint16_t classAndSubclass;
    std::string_view what;
};
constexpr std::array<StorageClass, 5> kOtherStorage = {{
    {0x0104, "a RAID controller"},
    {0x0105, "an ATA controller with DMA only"},
    {0x0106, "a SATA controller (AHCI)"},
    {0x0107, "a SAS controller"},
    {0x0180, "a storage controller of another kind"},
}};

std::string Described(const PciFunction& function) {
    char ids[16];
    std::snprintf(ids, sizeof ids, " (%04x:%04x)", function.vendor, function.device);
    return "PCI " + function.address + ids;
}

std::optional<std::string_view> VendorSetupReason(const PciFunction& function) {
    for (const VendorSetupController& row : kVendorSetupControllers) {
        if (row.vendor != function.vendor || row.device != function.device) continue;
        if (row.mask == 0) return row.why;
        const std::optional<std::uint8_t> byte = function.ConfigByte(row.configOffset);
        if (!byte) return "its mode cannot be read from its configuration by this process (run 73KV as root)";
        if ((*byte & row.mask) == row.value) return row.why;
    }
    return std::nullopt;
}

// Why a function no driver holds is not taken as it is; none when it may be.
std::optional<std::string> FunctionRefusal(const PciFunction& function) {
    const std::optional<std::uint8_t> command = function.ConfigByte(0x04);
    if (!command) return "its configuration cannot be read";
    if ((*command & kCommandIoSpace) == 0) return "its I/O space is switched off (the PC's firmware left it so)";
    const std::optional<bool> d0 = function.InD0();
    if (!d0) return "its power state cannot be told";
    if (!*d0) return "it is powered down (power state " + function.powerState.value_or("not D0") + ")";
    return std::nullopt;
}

// The channel at BAR pair 2 * index, or why it cannot be one.
std::optional<IdeChannel> ChannelOf(const PciFunction& function, int index, std::string& why) {
    const PciFunction::Bar& command = function.bars[static_cast<std::size_t>(2 * index)];
    const PciFunction::Bar& control = function.bars[static_cast<std::size_t>(2 * index + 1)];
    if (command.Size() == 0 || control.Size() == 0) {
        why = "its ports are not assigned";
        return std::nullopt;
    }
    if (!command.IsIo() || !control.IsIo()) {
        why = "it is reached only through memory-mapped registers";
        return std::nullopt;
    }
    if (command.Size() < kCommandBlockPorts || control.Size() < kControlOffset + 1 || command.end > kMaxResourcePort ||
        control.end > kMaxResourcePort) {
        why = "its ports are not an IDE channel's";
        return std::nullopt;
    }
    IdeChannel channel;
    channel.kind = ChannelKind::PciNative;
    channel.commandBase = static_cast<std::uint16_t>(command.start);
    channel.controlPort = static_cast<std::uint16_t>(control.start + kControlOffset);
    channel.setNien = true;
    channel.name.Assign("PCI " + ShortPciAddress(function.address) + " #" + std::to_string(index + 1));
    channel.source.Assign(function.address);
    if (InCommandBlock(channel.controlPort, channel)) {
        why = "its ports are not an IDE channel's";
        return std::nullopt;
    }
    return channel;
}

void FindIdeChannels(const PciFunction& function, const PortClaims& claims, ChannelFindings& findings) {
    constexpr std::array<std::uint8_t, 2> kNativeBit = {0x01, 0x04};
    const std::uint8_t interface = function.ProgrammingInterface();
    const bool anyNative = (interface & (kNativeBit[0] | kNativeBit[1])) != 0;
    if (!anyNative) return;  // both channels at the legacy addresses: the legacy pair
    std::optional<std::string> refusal;
    if (!function.driver) refusal = FunctionRefusal(function);
    if (refusal) {
        findings.notTaken.push_back(Described(function) + " is not taken: " + *refusal + ".");
        return;
    }
    for (int index = 0; index < 2; ++index) {
        if ((interface & kNativeBit[static_cast<std::size_t>(index)]) == 0) continue;
        std::string why;
        const std::optional<IdeChannel> channel = ChannelOf(function, index, why);
        if (!channel) {
            findings.notTaken.push_back(Described(function) + " channel #" + std::to_string(index + 1) +
                                        " is not taken: " + why + ".");
        } else if (function.driver) {
            findings.held.push_back({*channel, {*function.driver, function.address}});
        } else if (auto holder = claims.HolderOf(*channel)) {
            findings.held.push_back({*channel, *holder});
        } else {
            findings.channels.push_back(*channel);
        }
    }
}

}  // namespace

void FindPciChannels(std::span<const PciFunction> functions, const PortClaims& claims, ChannelFindings& findings) {
    for (const PciFunction& function : functions) {
        // A controller that needs vendor set-up first, in whatever class it
        // shows itself (an IT8212 in RAID mode is a RAID controller), a
        // driver bound or not: that refusal is the one that holds for good.
        if (function.ClassAndSubclass() >> 8 == kIdeClass >> 8) {
            if (auto reason = VendorSetupReason(function)) {
                findings.notTaken.push_back(Described(function) + " is not taken: " + std::string(*reason) + ".");
                continue;
            }
        }
        if (function.ClassAndSubclass() == kIdeClass) {
            FindIdeChannels(function, claims, findings);
            continue;
        }
        const auto* storage = std::find_if(kOtherStorage.begin(), kOtherStorage.end(), [&](const StorageClass& s) {
            return s.classAndSubclass == function.ClassAndSubclass();
        });
        if (storage != kOtherStorage.end()) {
            findings.elsewhere.push_back(std::string(storage->what) + " (PCI " + ShortPciAddress(function.address) +
                                         ")");
        }
    }
}

}  // namespace ide
