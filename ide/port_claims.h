#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide_channel.h"

namespace ide {

// A kernel driver, or another device, that has claimed I/O ports.
struct PortHolder {
    std::string driver;  // the name it claimed the ports under, e.g. ata_piix or serial
    std::string device;  // the PCI device above that claim, e.g. 0000:00:01.1; empty if none
    // The bus of device in sysfs, where its driver is unbound: "pci", or
    // "pnp" for a Plug and Play device (01:01.02).
    std::string bus = "pci";
    bool operator==(const PortHolder&) const = default;
};

// The ports the kernel has handed out, from the text of /proc/ioports: one
// claimed range a line, "start-end : name", nested by two spaces a level. A
// port is held when a name other than a bus's or a device's own resource
// covers it: a PCI device's line (0000:00:01.1) or a Plug and Play device's
// (pnp 00:06) only reserves the range for it, while a driver claims it under
// its own name beneath that line.
class PortClaims {
public:
    static PortClaims Parse(std::string_view text);

    // False when no entry shows a port address: the kernel hides them from a
    // process without CAP_SYS_ADMIN, and then nothing can be told.
    bool AddressesShown() const { return addressesShown_; }
    // Who holds any of the count ports from first, the first claim in the
    // list's order; none when all are free.
    std::optional<PortHolder> HolderOf(std::uint32_t first, std::uint32_t count) const;
    // Who holds any port of the channel: its command block or its control port.
    std::optional<PortHolder> HolderOf(const IdeChannel& channel) const;

private:
    struct Claim {
        std::uint32_t first;
        std::uint32_t last;
        PortHolder holder;
    };
    bool addressesShown_ = false;
    std::vector<Claim> claims_;  // only the claims that hold ports
};

}  // namespace ide
