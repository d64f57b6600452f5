#include <gtest/gtest.h>

#include "platform/linux/linux_ports.h"

namespace {

// The test process never asks for port access, so an in or out instruction
// that does run kills it: the held channels below prove they reach no
// hardware by the test surviving them.

TEST(LinuxPorts, HeldChannelsReadAsAnEmptyChannelAndDropWrites) {
    platform::PortIo& ports = realpc::LinuxPortsFor({true, true});
    for (std::uint16_t base : {0x1F0, 0x170}) {
        for (std::uint16_t port = base; port < base + 8; ++port) {
            ports.Out8(port, 0xA0);
            ports.Out16(port, 0x1234);
            EXPECT_EQ(ports.In8(port), 0xFF) << std::hex << port;
            EXPECT_EQ(ports.In16(port), 0xFFFF) << std::hex << port;
        }
    }
}

TEST(LinuxPortsDeathTest, OnlyTheHeldChannelIsKeptFromTheHardware) {
    platform::PortIo& primaryHeld = realpc::LinuxPortsFor({true, false});
    EXPECT_EQ(primaryHeld.In8(0x1F7), 0xFF);
    EXPECT_DEATH(primaryHeld.In8(0x177), "");
    EXPECT_DEATH(primaryHeld.In8(0x61), "");

    platform::PortIo& secondaryHeld = realpc::LinuxPortsFor({false, true});
    EXPECT_EQ(secondaryHeld.In8(0x170), 0xFF);
    EXPECT_DEATH(secondaryHeld.Out8(0x1F6, 0xA0), "");

    EXPECT_DEATH(realpc::LinuxPortsFor({false, false}).In16(0x1F0), "");
}

// A channel at which nothing answered is kept from the hardware like a held
// one, beside the held legacy channels; the ports around it are not.
TEST(LinuxPortsDeathTest, KeptRangesAtAnyAddressReadAsEmptyAndDropWrites) {
    const realpc::PortRange kept[] = {{0xD000, 8}, {0xD00E, 1}};
    platform::PortIo& ports = realpc::LinuxPortsFor({true, false}, kept);
    for (std::uint16_t port : {0xD000, 0xD007, 0xD00E, 0x1F0, 0x1F7}) {
        ports.Out8(port, 0xA0);
        EXPECT_EQ(ports.In8(port), 0xFF) << std::hex << port;
        EXPECT_EQ(ports.In16(port), 0xFFFF) << std::hex << port;
    }
    EXPECT_DEATH(ports.In8(0xD008), "");
    EXPECT_DEATH(ports.Out8(0xD00D, 0), "");
    EXPECT_DEATH(ports.In8(0x170), "");
}

}  // namespace
