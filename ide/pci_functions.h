#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_files.h"

namespace ide {

// One PCI function as the kernel describes it under /sys/bus/pci/devices:
// read there only, never from or to the configuration space's ports.
struct PciFunction {
    struct Bar {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint64_t flags = 0;  // the kernel's resource flags
        bool IsIo() const;
        std::uint64_t Size() const { return start == 0 && end == 0 ? 0 : end - start + 1; }
    };

    std::string address;  // 0000:03:00.0
    std::uint16_t vendor = 0;
    std::uint16_t device = 0;
    std::uint32_t classCode = 0;  // class, subclass, programming interface: 0x018A
    // The configuration space as far as the kernel shows it: the first 64
    // bytes to anyone, the rest to root only.
    std::string config;
    std::array<Bar, 6> bars{};
    std::optional<std::string> driver;      // the bound driver's name
    std::optional<std::string> powerState;  // "D0", "D3hot", ...; none on kernels that do not say

    std::uint16_t ClassAndSubclass() const { return static_cast<std::uint16_t>(classCode >> 8); }
    std::uint8_t ProgrammingInterface() const { return static_cast<std::uint8_t>(classCode); }
    // The configuration byte at offset, when the kernel showed that far.
    std::optional<std::uint8_t> ConfigByte(std::size_t offset) const;
    // In D0, as power_state says, or as the power management capability says
    // where the kernel has no power_state; a function without that
    // capability is always in D0. None when it cannot be told.
    std::optional<bool> InD0() const;
};

// Every PCI function, in the order of their addresses.
std::vector<PciFunction> ReadPciFunctions(platform::SystemFiles& files);

// The address as the screen shows it: "03:00.0" in domain 0, the whole
// address in another.
std::string ShortPciAddress(const std::string& address);

}  // namespace ide
