#pragma once
#include "ide/ide_channel.h"

namespace ide {

constexpr bool InCommandBlock(std::uint32_t port, const IdeChannel& channel) {
    return port >= channel.commandBase && port < std::uint32_t{channel.commandBase} + kCommandBlockPorts;
}

constexpr bool HasPort(const IdeChannel& channel, std::uint32_t port) {
    return InCommandBlock(port, channel) || port == channel.controlPort;
}

// True when the two share any port, of their command blocks or control ports.
constexpr bool Overlaps(const IdeChannel& a, const IdeChannel& b) {
    for (std::uint32_t port = a.commandBase; port < std::uint32_t{a.commandBase} + kCommandBlockPorts; ++port) {
        if (HasPort(b, port)) return true;
    }
    return HasPort(b, a.controlPort);
}

}  // namespace ide
