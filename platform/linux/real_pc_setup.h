#pragma once
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/ide_channels.h"
#include "platform/linux/refusals.h"
#include "platform/port_io.h"

namespace realpc {

// A channel by its ports: eight from commandBase, and controlPort.
struct ChannelPorts {
    std::uint16_t commandBase;
    std::uint16_t controlPort;
    bool operator==(const ChannelPorts&) const = default;
};

// The ports a run's channels need, as the channel search decides them from
// the text of /proc/ioports.
struct PortPlan {
    bool addressesShown = false;  // false: the kernel hid the addresses, nothing can be told
    HeldChannels legacyHeld{};    // legacy channels a kernel driver holds: kept from the hardware
    std::vector<ChannelPorts> channels;  // every channel to be driven, no one else holding a port of it
    // Those of them that nothing describes as IDE (the ones the user named):
    // each is read before anything is written to it.
    std::vector<ChannelPorts> readFirst;
};

struct RealPcSetup {
    std::optional<Refusal> refusal;     // set: the run must not start
    platform::PortIo* ports = nullptr;  // set when there is no refusal
    // The readFirst channels at which nothing answered: their status and
    // alternate status both read 0xFF, a bus no device drives. They are
    // kept from the hardware, so nothing is written to what may be another
    // kind of device with write-only ports.
    std::vector<ChannelPorts> silent;
};

// Everything between the file-name check and the screen: the machine check,
// the reading of /proc/ioports, port access, and exactly the ports that
// plan, given that text, names.
RealPcSetup SetUpRealPc(const std::function<PortPlan(std::string_view ioports)>& plan);

}  // namespace realpc
