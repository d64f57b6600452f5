#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace realpc {

// The two legacy IDE command blocks, eight ports each, which the port layer
// keeps from the hardware when a kernel driver holds them.
struct IdeChannel {
    std::uint16_t basePort;
    std::string_view name;
};

inline constexpr std::uint16_t kChannelPortCount = 8;
inline constexpr std::array<IdeChannel, 2> kIdeChannels = {{
    {0x1F0, "IDE #1"},
    {0x170, "IDE #2"},
}};

constexpr bool InChannel(std::uint16_t port, const IdeChannel& channel) {
    return port >= channel.basePort && port < channel.basePort + kChannelPortCount;
}

// Channels a kernel driver holds, indexed as kIdeChannels.
using HeldChannels = std::array<bool, kIdeChannels.size()>;

// Consecutive ports: a channel's command block, or its control port alone.
struct PortRange {
    std::uint16_t first;
    std::uint16_t count;
    constexpr bool Has(std::uint16_t port) const { return port >= first && port - first < count; }
};

}  // namespace realpc
