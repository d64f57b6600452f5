/*
 * Checks how flash::FlashAccess turns flash reads, writes and commands into register accesses on
 * the secondary IDE channel, mostly by comparing exact traces. A byte access sends the address,
 * waits for the ready status 0x70 and only then moves data; a flash command is three such writes,
 * so one failed wait ends it. The waits count timer ticks, so the tick hook has to be in place
 * while they run. The last test repeats the sequences on the simulated drive.
 */
#include "flash/flash_access.h"

#include <gtest/gtest.h>

#include "sim/pc.h"
#include "tests/ide_scripted_task_file.h"
#include "tests/support/away_during_read.h"
#include "timing/tick_countdown.h"
#include "support/ide_channels.h"

namespace {

using test::ScriptedTaskFile;
using test::Squeeze;

using test::kSecondary;

// The flash-mode registers of IDE #2, whose status reads from a script.
class FlashAccessTest : public ::testing::Test {
protected:
    FlashAccessTest() {
        timing::TickCountdown = 0;
        timing::InstallTickHook(pc.machine);
        // The last scripted value repeats, so one entry answers each status read until a test
        // scripts others.
        taskFile.Script(7, {flash::FlashReady});
        taskFile.Script(3, {0x5A});
    }
    // Runs before the members are destroyed, so the hook is gone while the machine still exists.
    ~FlashAccessTest() override { timing::RemoveTickHook(pc.machine); }

    std::string Traffic() const { return Squeeze(pc.trace.TaskFile(kSecondary)); }
    std::uint64_t Ticks() const { return pc.machine.TicksDelivered(); }

    sim::Pc pc;
    ScriptedTaskFile taskFile{pc.machine, kSecondary};
    flash::FlashAccess access{pc.platform.ports, pc.machine, kSecondary, 0x80};
};

TEST_F(FlashAccessTest, WriteFlashByteSendsAddressHighFirstThenTheDataAndFiveStrobes) {
    EXPECT_TRUE(access.WriteFlashByte(0x2345, 0xA5));
    EXPECT_EQ(pc.trace.TaskFile(kSecondary),
              "SectorCount=95 CylHigh=23 CylLow=45 Status?70 SectorNumber=A5 "
              "SectorCount=84 SectorCount=A0 SectorCount=81 SectorCount=C2 SectorCount=C1");
}

TEST_F(FlashAccessTest, ReadFlashByteSendsThreeStrobesThenReadsTheDataByte) {
    std::uint8_t data = 0;
    EXPECT_TRUE(access.ReadFlashByte(0x2345, data));
    EXPECT_EQ(data, 0x5A);
    EXPECT_EQ(pc.trace.TaskFile(kSecondary),
              "SectorCount=95 CylHigh=23 CylLow=45 Status?70 "
              "SectorCount=81 SectorCount=A0 SectorCount=88 SectorNumber?5A");
}

// Higher bits are dropped without an error: 0x12345 goes out as 2345, and 0x10000 is sent exactly
// like address 0.
TEST_F(FlashAccessTest, OnlyTheLowSixteenAddressBitsAreSent) {
    struct Case {
        std::uint32_t address;
        const char* addressWrites;
    };
    for (const Case& c : {Case{0x10000, "CylHigh=00 CylLow=00"}, Case{0x12345, "CylHigh=23 CylLow=45"},
                          Case{0xFFFFFFFF, "CylHigh=FF CylLow=FF"}}) {
        pc.trace.Clear();
        std::uint8_t data = 0;
        EXPECT_TRUE(access.WriteFlashByte(c.address, 0x11));
        EXPECT_TRUE(access.ReadFlashByte(c.address, data));
        EXPECT_EQ(pc.trace.TaskFileWrites(kSecondary, {4, 5}), std::string(c.addressWrites) + " " + c.addressWrites)
            << std::hex << c.address;
    }
}

TEST_F(FlashAccessTest, AnyStatusButFlashReadyFailsTheAddressPhaseAndNothingMoreIsWritten) {
    // The status must equal 0x70 exactly: 0x71, 0x78, 0xF0 and 0xFF contain all its bits and still
    // fail, while 0x50 and 0x30 each lack one.
    for (std::uint8_t status : {0x71, 0x78, 0x50, 0x30, 0xF0, 0x00, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "status " << std::hex << int{status});
        taskFile.Script(7, {status});
        pc.trace.Clear();
        std::uint64_t ticks = Ticks();
        EXPECT_FALSE(access.WriteFlashByte(0x1234, 0xA5));
        // The wait starts somewhere inside a tick, so the first tick may come almost at once: a
        // limit of two ticks lasts between one and two tick periods.
        EXPECT_GE(Ticks() - ticks, 1u);
        EXPECT_LE(Ticks() - ticks, 2u);
        std::uint8_t data = 0x33;
        EXPECT_FALSE(access.ReadFlashByte(0x1234, data));
        EXPECT_EQ(data, 0x33);
        EXPECT_EQ(pc.trace.TaskFileWrites(kSecondary),
                  "SectorCount=95 CylHigh=12 CylLow=34 SectorCount=95 CylHigh=12 CylLow=34");
        EXPECT_EQ(pc.trace.TaskFile(kSecondary).find("SectorNumber?"), std::string::npos);
    }
}

TEST_F(FlashAccessTest, SendFlashCommandWritesTheTwoUnlockCyclesAndTheCommand) {
    EXPECT_TRUE(access.SendFlashCommand(0x90));
    // The filter leaves out the SectorCount strobes. What remains is AA to 5555, 55 to 2AAA, then
    // the command to 5555.
    EXPECT_EQ(pc.trace.TaskFileWrites(kSecondary, {3, 4, 5}),
              "CylHigh=55 CylLow=55 SectorNumber=AA CylHigh=2A CylLow=AA SectorNumber=55 "
              "CylHigh=55 CylLow=55 SectorNumber=90");
}

TEST_F(FlashAccessTest, SendFlashCommandStopsAtTheFirstCycleThatFails) {
    struct Case {
        const char* failing;
        std::vector<std::uint8_t> status;
        const char* writes;
    };
    // In the second case 0x70 lets the first cycle through and 0x00 stops the next; the finished
    // write stays sent, and nothing follows to undo it.
    const Case cases[] = {
        {"first cycle", {0x00}, "SectorCount=95 CylHigh=55 CylLow=55"},
        {"second cycle", {0x70, 0x00},
         "SectorCount=95 CylHigh=55 CylLow=55 SectorNumber=AA SectorCount=84 SectorCount=A0 SectorCount=81 "
         "SectorCount=C2 SectorCount=C1 SectorCount=95 CylHigh=2A CylLow=AA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        taskFile.Script(7, c.status);
        pc.trace.Clear();
        EXPECT_FALSE(access.SendFlashCommand(0xA0));
        EXPECT_EQ(pc.trace.TaskFileWrites(kSecondary), c.writes);
    }
}

TEST_F(FlashAccessTest, EnterFlashModeSendsTheKeyAndTheCommandThenWaitsForFlashReady) {
    EXPECT_TRUE(access.EnterFlashMode());
    EXPECT_EQ(Traffic(), "SectorNumber=2A Command=80 Status?70");

    taskFile.Script(7, {0x51});
    pc.trace.Clear();
    const std::uint64_t ticks = Ticks();
    EXPECT_FALSE(access.EnterFlashMode());
    EXPECT_EQ(Traffic(), "SectorNumber=2A Command=80 Status?51+");
    EXPECT_GE(Ticks() - ticks, 1u);
    EXPECT_LE(Ticks() - ticks, 2u);
}

TEST_F(FlashAccessTest, AStatusWaitKeptOffTheProcessorPastItsLimitLooksOnceMoreAndThatLookDecides) {
    test::AwayDuringRead away(pc.machine, taskFile, kSecondary, 7);
    for (const bool readyMeanwhile : {true, false}) {
        SCOPED_TRACE(readyMeanwhile ? "ready meanwhile" : "still not ready");
        taskFile.Script(7, readyMeanwhile ? std::vector<std::uint8_t>{0x50, 0x70} : std::vector<std::uint8_t>{0x50});
        // Two ticks last about 110 ms, so the limit has passed before the second read. Without
        // that further look, a drive that became ready meanwhile would count as timed out.
        away.Arm(1, 200'000'000);  // past the two ticks
        pc.trace.Clear();
        EXPECT_EQ(access.WaitForStatus(flash::FlashReady), readyMeanwhile);
        EXPECT_EQ(pc.trace.TaskFile(kSecondary), readyMeanwhile ? "Status?50 Status?70" : "Status?50 Status?50");
    }
}

TEST_F(FlashAccessTest, LeaveFlashModeWritesThePlainValueEightAndReadsNothing) {
    taskFile.Script(7, {0x00});  // a drive that does not answer changes nothing
    // True says that both writes were made, not that the drive has left flash mode.
    EXPECT_TRUE(access.LeaveFlashMode());
    EXPECT_EQ(pc.trace.TaskFile(kSecondary), "SectorCount=08 Command=81");
    EXPECT_EQ(pc.trace.Accesses().size(), 2u);
}

// The strict decoder of the simulated drive takes the host's sequences as
// they are and names what is out of order.
TEST(FlashAccessOnTheSimulatedDrive, CorrectSequencesLeaveNoFaultAndAWrongOneIsNamed) {
    timing::TickCountdown = 0;
    sim::Pc pc(sim::PcSetup{}.At(3, sim::device::TargetDrive()));
    timing::InstallTickHook(pc.machine);
    // None of the sequences above writes the drive register, so the drive has to be selected here;
    // 0xB0 picks the second one on the channel, position 3.
    pc.platform.ports.Out8(kSecondary + 6, 0xB0);
    flash::FlashAccess access(pc.platform.ports, pc.machine, kSecondary, 0x80);
    ASSERT_TRUE(access.EnterFlashMode());
    // 0x90 makes the flash answer reads with its maker and device codes instead of its contents,
    // at 0000 and 0001 once the address is cut to 16 bits; 0xF0 ends this.
    ASSERT_TRUE(access.SendFlashCommand(0x90));
    std::uint8_t maker = 0;
    std::uint8_t device = 0;
    ASSERT_TRUE(access.ReadFlashByte(0x10000, maker));
    ASSERT_TRUE(access.ReadFlashByte(0x10001, device));
    EXPECT_EQ(maker, 0xBF);
    EXPECT_EQ(device, 0xB5);
    ASSERT_TRUE(access.SendFlashCommand(0xF0));
    EXPECT_TRUE(access.LeaveFlashMode());
    EXPECT_FALSE(pc.Drive(3).InFlashMode());
    EXPECT_TRUE(pc.ProtocolFaults().empty());

    ASSERT_TRUE(access.EnterFlashMode());
    // Written to the ports directly, since FlashAccess itself sends the high address byte first.
    pc.platform.ports.Out8(kSecondary + 2, 0x95);
    pc.platform.ports.Out8(kSecondary + 4, 0x34);  // low before high
    pc.platform.ports.Out8(kSecondary + 5, 0x12);
    EXPECT_FALSE(pc.ProtocolFaults().empty());
    timing::RemoveTickHook(pc.machine);
}

}  // namespace
