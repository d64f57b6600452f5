#pragma once
#include <span>
#include <string>

#include "ide/ide_channel.h"
#include "ide/port_claims.h"

namespace ide {

// A channel whose ports a kernel driver, or another device, holds.
struct HeldChannel {
    IdeChannel channel;
    PortHolder holder;
};

// The channel's ports as a person reads them: "ports 0x1F0-0x1F7, 0x3F6".
std::string PortsText(const IdeChannel& channel);

// The holder's device as a person reads it: "PCI device 0000:00:01.1",
// "PnP device 01:01.02"; empty when there is none.
std::string DeviceText(const PortHolder& holder);

// What the user must be told about the channels that kernel drivers hold:
// which driver holds which channel, why 73KV leaves it alone, and how to
// release it. Empty when no channel is held.
std::string HeldChannelNotice(std::span<const HeldChannel> held);

}  // namespace ide
