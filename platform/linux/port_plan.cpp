/*
 * Turns the channel list and the claims on its ports into the plan of what to grant, what to read
 * first and what to keep from the hardware; the legacy-only plan runs through the same code.
 */
#include "platform/linux/port_plan.h"

namespace realpc {
namespace {

ChannelPorts PortsOf(const ide::IdeChannel& channel) { return {channel.commandBase, channel.controlPort}; }

}  // namespace

PortPlan PlanPorts(const ide::PortClaims& claims, const ide::ChannelList& channels,
                   const std::array<bool, 2>& legacyHeld) {
    PortPlan plan;
    plan.addressesShown = claims.AddressesShown();
    plan.legacyHeld = legacyHeld;
    for (std::size_t i = 0; i < channels.Count(); ++i) {
        const ide::IdeChannel& channel = channels[i];
        // The kind is tested first: legacyHeld has two entries, so its index must stay with the
        // legacy channels at 0 and 1.
        if (channel.kind == ide::ChannelKind::Legacy && legacyHeld[i]) continue;
        plan.channels.push_back(PortsOf(channel));
        if (channel.kind == ide::ChannelKind::UserNamed) plan.readFirst.push_back(PortsOf(channel));
    }
    return plan;
}

PortPlan PlanLegacyPorts(const ide::PortClaims& claims) {
    const ide::ChannelList legacy;
    std::array<bool, 2> held{};
    for (std::size_t i = 0; i < held.size(); ++i) held[i] = claims.HolderOf(legacy[i]).has_value();
    return PlanPorts(claims, legacy, held);
}

}  // namespace realpc
