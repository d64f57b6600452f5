/*
 * Checks which pairs of command base and control port a run's plan contains, given a claims
 * listing and the channels added to the list.
 */
#include <gtest/gtest.h>

#include "platform/linux/port_plan.h"

namespace {

// Every channel's command block and control port, but a held legacy
// channel's; only the named ones are read before they are written.
TEST(PortPlan, GrantsEachChannelButAHeldLegacyOneAndReadsTheNamedOnesFirst) {
    // Only the primary's command block is claimed, which is enough to drop its whole pair, control
    // port included. The secondary's pair stays and comes first, ahead of the added channels in
    // their order.
    const ide::PortClaims claims = ide::PortClaims::Parse("01f0-01f7 : ata_piix\n");
    ide::ChannelList channels;
    channels.Add({ide::ChannelKind::PciNative, 0xD000, 0xD012, true, "PCI 03:00.0 #1", "0000:03:00.0"});
    channels.Add({ide::ChannelKind::UserNamed, 0x1E8, 0x3EE, false, "0x1E8", ""});
    const realpc::PortPlan plan = realpc::PlanPorts(claims, channels, {true, false});
    EXPECT_TRUE(plan.addressesShown);
    EXPECT_EQ(plan.legacyHeld, (realpc::HeldChannels{true, false}));
    EXPECT_EQ(plan.channels, (std::vector<realpc::ChannelPorts>{{0x170, 0x376}, {0xD000, 0xD012}, {0x1E8, 0x3EE}}));
    EXPECT_EQ(plan.readFirst, (std::vector<realpc::ChannelPorts>{{0x1E8, 0x3EE}}));

    const realpc::PortPlan legacy = realpc::PlanLegacyPorts(claims);
    EXPECT_EQ(legacy.legacyHeld, (realpc::HeldChannels{true, false}));
    EXPECT_EQ(legacy.channels, (std::vector<realpc::ChannelPorts>{{0x170, 0x376}}));
    EXPECT_TRUE(legacy.readFirst.empty());
    // A zeroed range cannot be matched to a channel, so the plan must pass on that the addresses
    // were hidden.
    EXPECT_FALSE(realpc::PlanLegacyPorts(ide::PortClaims::Parse("0000-0000 : ata_piix\n")).addressesShown);
}

}  // namespace
