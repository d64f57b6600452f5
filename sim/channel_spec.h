#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// An IDE channel of the simulated PC beyond the legacy pair, and what the
// system's files tell of the function or device it is on: a PCI IDE
// function's channel in native mode, an ISA Plug and Play IDE device, or a
// plain ISA channel that only a --channel naming its ports reaches. Start
// from a factory in sim::channel and change what the test is about:
// channel::Pci("0000:03:00.0", 1, 0xD000, 0xD008).Driver("pata_jmicron").
struct ChannelSpec {
    enum class Kind : std::uint8_t { Pci, Pnp, Isa };

    Kind kind = Kind::Isa;
    std::uint16_t commandBase = 0;
    std::uint16_t controlPort = 0;  // for a PCI channel, its control block's start + 2
    // A PCI function: its address, this channel's number on it (1 or 2),
    // its ids, whether the firmware enabled its I/O space, its power state,
    // and one byte of its configuration where a test sets one (a mode).
    std::string address = "0000:03:00.0";
    int number = 1;
    std::uint16_t vendor = 0x197B;  // a JMicron JMB368
    std::uint16_t device = 0x2368;
    bool ioEnabled = true;
    std::string powerState = "D0";
    std::optional<std::pair<std::uint8_t, std::uint8_t>> configByte;  // offset, value
    // A Plug and Play device: its name on the bus, its id, whether active.
    std::string pnpDevice = "00:01";
    std::string pnpId = "PNP0600";
    bool active = true;
    // The kernel driver bound to the function or device; none: no driver.
    std::optional<std::string> driver;

    ChannelSpec Driver(std::string name) const;
    ChannelSpec Ids(std::uint16_t vendorId, std::uint16_t deviceId) const;
    ChannelSpec ConfigByte(std::uint8_t offset, std::uint8_t value) const;
    ChannelSpec IoDisabled() const;
    ChannelSpec PowerState(std::string state) const;
    ChannelSpec Inactive() const;
};

// Ports a device other than an IDE channel holds, as /proc/ioports shows
// them: a serial port at 0x3E8-0x3EF, say.
struct PortClaimSpec {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::string name;
};

namespace channel {
// controlBlock: the start of the function's control block; the channel's
// control port is 2 above it.
ChannelSpec Pci(std::string address, int number, std::uint16_t commandBase, std::uint16_t controlBlock);
ChannelSpec Pnp(std::string device, std::uint16_t commandBase, std::uint16_t controlPort);
ChannelSpec Isa(std::uint16_t commandBase, std::uint16_t controlPort);
}  // namespace channel

}  // namespace sim
