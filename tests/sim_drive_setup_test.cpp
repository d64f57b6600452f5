/*
 * Checks that a PcSetup turns into a simulated PC with the right device at each of the IDE
 * positions, and that the default setup and target drive are what other tests can build on.
 * Positions 0 and 1 are the master and slave of the first channel, 2 and 3 those of the second. An
 * empty position still has an AbsentDevice, whose read value depends on whether a device shares
 * its cable.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sim/absent_device.h"
#include "sim/ata_disk.h"
#include "sim/pc.h"

namespace {

namespace device = sim::device;

// The value the registers of an absent position read, or -1 when a device is there.
int AbsentReads(sim::Pc& pc, ide::IdePosition position) {
    // The pointer form of dynamic_cast gives null for any other device, and -1 cannot be mistaken
    // for a register byte.
    auto* absent = dynamic_cast<sim::AbsentDevice*>(&pc.Device(position));
    return absent != nullptr ? absent->Reads() : -1;
}

TEST(SimPcSetup, PutsEachDeviceWhereTheSetupSays) {
    sim::Pc pc{sim::PcSetup{}.At(3, device::TargetDrive()).At(0, device::AtaDisk()).KeyAtPrompt('3')};

    EXPECT_NE(dynamic_cast<sim::AtaDisk*>(&pc.Device(0)), nullptr);
    EXPECT_EQ(AbsentReads(pc, 1), 0x00);  // the disk answers for it
    EXPECT_EQ(AbsentReads(pc, 2), 0x00);  // the drive answers for it
    EXPECT_FALSE(pc.Drive(3).InFlashMode());
    // Asking for a device as the wrong type throws instead of returning something unusable.
    EXPECT_THROW(pc.Drive(0), std::logic_error);
    EXPECT_THROW(pc.Atapi(1), std::logic_error);

    // The key comes once the prompt is on the screen, not before.
    EXPECT_FALSE(pc.keyboard.KeyWaiting());
    pc.screen.Write(std::string(sim::kPositionPrompt));
    ASSERT_TRUE(pc.keyboard.KeyWaiting());
    EXPECT_EQ(pc.keyboard.ReadKey(), '3');
}

TEST(SimPcSetup, APlainPcHasEmptyCables) {
    sim::Pc pc;
    for (ide::IdePosition position = 0; position < ide::kPositionCount; ++position) {
        EXPECT_EQ(AbsentReads(pc, position), 0xFF);
    }
    // Reads the status registers of both channels through the ports, to confirm that the bus gives
    // the same 0xFF.
    EXPECT_EQ(pc.platform.ports.In8(0x1F7), 0xFF);
    EXPECT_EQ(pc.platform.ports.In8(0x177), 0xFF);
}

TEST(SimPcSetup, TheDefaultWorldHasTheDriveAtIde2MasterAndADiskAtIde1Master) {
    sim::Pc pc{sim::DefaultPcSetup(sim::PlainFlashChip(0x1F, 0x04, sim::PlainFlash::Programming::Byte))};

    EXPECT_NE(dynamic_cast<sim::AtaDisk*>(&pc.Device(0)), nullptr);
    EXPECT_EQ(AbsentReads(pc, 1), 0x00);
    EXPECT_EQ(AbsentReads(pc, 3), 0x00);
    auto& chip = pc.ChipAs<sim::PlainFlash>(2);
    chip.WriteCycle(0x5555, 0xAA);
    chip.WriteCycle(0x2AAA, 0x55);
    chip.WriteCycle(0x5555, 0x90);
    EXPECT_EQ(chip.ReadCycle(0), 0x1F);
    // The default setup holds one key press, still unread.
    EXPECT_EQ(pc.keyboard.KeysLeft(), 1u);
}

TEST(SimPcSetup, TheTargetDriveSaysItIsTheModelTheFlasherIsFor) {
    sim::Pc pc{sim::PcSetup{}.At(2, device::TargetDrive())};
    const std::vector<std::uint8_t> data = pc.Atapi(2).InquiryData();
    ASSERT_GT(data.size(), 36u);
    EXPECT_EQ(data[0] & 0x1F, 5);
    // Vendor and product fields together, 8 and 16 characters; the name has 22, so two spaces pad
    // it.
    EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 32), "ATAPI-CDROM-DRIVE-73KV  ");
    EXPECT_EQ(std::string(data.begin() + 32, data.begin() + 36), "73KV");
    EXPECT_EQ(data[36], 0x00);  // so a five-character version still reads "73KV"
}

}  // namespace
