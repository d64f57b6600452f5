/*
 * Drives the simulated target drive's flash mode through its IDE registers and checks which bus
 * cycles reach the flash chip behind it. FlashModeWorld puts the drive in flash mode and plays
 * scripts of register accesses; RecordingChip logs the cycles, and the drive keeps a list of
 * protocol faults. A correct access first sends an address phase, 0x95 with both cylinder bytes
 * and a status read that shows 0x70, and then a sequence of control codes that runs one chip
 * cycle. Wrong scripts must leave a fault and run no cycle, and the drive must accept the next
 * correct access.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "flash/flash_access.h"
#include "sim/pc.h"
#include "timing/tick_countdown.h"

namespace {

constexpr std::uint16_t kBase = 0x170;
constexpr ide::IdePosition kPosition = 2;  // IDE #2 master

// A chip that logs every bus cycle as "R 1234" or "W 1234=AB" and reads
// back a pattern that differs from address to address.
class RecordingChip final : public sim::FlashChip {
public:
    std::vector<std::string> cycles;

    // The odd factor gives different values to any two addresses that differ in their low eight
    // bits. Address 0x1234 gives 0x7F6F, cut to 0x6F. The pattern repeats every 256 addresses, so
    // the log is what proves the high byte.
    static std::uint8_t Pattern(std::uint32_t address) { return static_cast<std::uint8_t>(address * 7 + 3); }

    std::uint8_t ReadCycle(std::uint32_t address) override {
        cycles.push_back(Format("R %04X", address));
        return Pattern(address);
    }
    void WriteCycle(std::uint32_t address, std::uint8_t data) override {
        cycles.push_back(Format("W %04X=", address) + Format("%02X", data));
    }

private:
    static std::string Format(const char* format, unsigned value) {
        // Room for "W ", eight hex digits, "=" and the terminator; snprintf would cut anything
        // longer.
        char text[16];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }
};

sim::ChipFactory Recording() {
    return [](sim::Machine&) { return std::make_unique<RecordingChip>(); };
}

using Cycles = std::vector<std::string>;

// The target drive in flash mode at IDE #2 master, driven register by
// register from a script of tokens: cXX sector count (control), hXX cylinder
// high, lXX cylinder low, dXX sector number written, r sector number read,
// s status read, xXX command, w status polled until FlashReady.
class FlashModeWorld {
public:
    // Selects the master, then sends key 0x2A in the sector number register and command 0x80. The
    // entry check is an EXPECT because an ASSERT returns from its function and cannot be used in a
    // constructor. The log is cleared last, so a test sees just the cycles of its own scripts.
    explicit FlashModeWorld(sim::DeviceSpec drive = sim::device::TargetDrive(Recording()))
        : pc{sim::PcSetup{}.At(kPosition, std::move(drive))} {
        pc.platform.ports.Out8(kBase + 6, 0xA0);
        Script("d2A x80 w");
        EXPECT_TRUE(Drive().InFlashMode());
        Chip().cycles.clear();
    }

    // Plays the tokens in order and returns the bytes read by the r tokens. Status reads go to
    // lastStatus instead, so a test can check them after the script.
    std::vector<std::uint8_t> Script(std::string_view script) {
        auto& io = pc.platform.ports;
        std::vector<std::uint8_t> read;
        std::istringstream tokens{std::string(script)};
        for (std::string token; tokens >> token;) {
            // The digits after the letter are hex, so cA0 writes 0xA0. A lone letter gets 0, which
            // r, s and w do not use.
            const auto value = token.size() > 1 ? static_cast<std::uint8_t>(std::stoul(token.substr(1), nullptr, 16)) : 0;
            switch (token[0]) {
                case 'c': io.Out8(kBase + 2, value); break;
                case 'h': io.Out8(kBase + 5, value); break;
                case 'l': io.Out8(kBase + 4, value); break;
                case 'd': io.Out8(kBase + 3, value); break;
                case 'x': io.Out8(kBase + 7, value); break;
                case 'r': read.push_back(io.In8(kBase + 3)); break;
                case 's': lastStatus = io.In8(kBase + 7); break;
                case 'w': WaitReady(); break;
                default: ADD_FAILURE() << "bad token " << token;
            }
        }
        return read;
    }

    void WaitReady() {
        // Gives up after 10,000 reads without reporting it, so callers check the mode or
        // lastStatus themselves. If lastStatus is already 0x70 from an earlier read, the loop does
        // not touch the port.
        for (int poll = 0; poll < 10'000 && lastStatus != 0x70; ++poll) lastStatus = pc.platform.ports.In8(kBase + 7);
    }

    sim::TargetDrive& Drive() { return pc.Drive(kPosition); }
    RecordingChip& Chip() { return pc.ChipAs<RecordingChip>(kPosition); }

    sim::Pc pc;
    std::uint8_t lastStatus = 0;
};

// FlashModeWorld is kept apart from the googletest fixture so that the fault test can build a new
// one for each of its cases.
class SimFlashMode : public testing::Test, public FlashModeWorld {};

TEST_F(SimFlashMode, EachSequenceRunsItsOneChipCycle) {
    // In the first script, c95 h12 l34 s sets address 0x1234, dA5 holds the data, and the codes 84
    // A0 81 C2 C1 run the write. The polling script repeats A0 88 three times on one address phase
    // and gets a chip read each time.
    const struct {
        const char* name;
        const char* script;
        Cycles cycles;
        std::vector<std::uint8_t> read;
    } cases[] = {
        {"write", "c95 h12 l34 s dA5 c84 cA0 c81 cC2 cC1", {"W 1234=A5"}, {}},
        {"read", "c95 h12 l34 s c81 cA0 c88 r", {"R 1234"}, {RecordingChip::Pattern(0x1234)}},
        {"status read 0x1F", "c95 h00 l00 s c81 cA0 c88 c84 c90 r", {"R 0000"}, {RecordingChip::Pattern(0)}},
        {"status read 0xBF", "c95 h00 l00 s c82 cA0 c84 c90 r", {"R 0000"}, {RecordingChip::Pattern(0)}},
        {"status read 0x40", "c95 h00 l00 s cA0 c81 c88 c90 c82 c82 c84 c84 r", {"R 0000"}, {RecordingChip::Pattern(0)}},
        {"page-write poll, repeated on one address phase", "c95 hFF lFF s cA0 c88 r cA0 c88 r cA0 c88 r",
         {"R FFFF", "R FFFF", "R FFFF"}, std::vector<std::uint8_t>(3, RecordingChip::Pattern(0xFFFF))},
        {"an address phase given up, then another", "c95 h12 l34 s c95 h00 l01 s s c81 cA0 c88 r", {"R 0001"},
         {RecordingChip::Pattern(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one drive, so the log has to be emptied for each. The fault list is not
        // emptied and must stay empty throughout.
        Chip().cycles.clear();
        EXPECT_EQ(Script(c.script), c.read);
        EXPECT_EQ(Chip().cycles, c.cycles);
        EXPECT_EQ(Drive().ProtocolFaults(), Cycles{});
    }
}

TEST_F(SimFlashMode, TheHostsFlashAccessReachesTheChipWithoutAFault) {
    timing::TickCountdown = 0;
    ASSERT_TRUE(timing::InstallTickHook(pc.machine));
    flash::FlashAccess access{pc.platform.ports, pc.machine, kBase, 0x80};
    std::uint8_t byte = 0;

    // The chip sees 16 address bits, so 0x12345 is logged as 2345.
    EXPECT_TRUE(access.WriteFlashByte(0x12345, 0xA5));
    EXPECT_TRUE(access.ReadFlashByte(0x0100, byte));
    // One command becomes three chip writes: the two unlock cycles and then 0x90 at 0x5555.
    EXPECT_TRUE(access.SendFlashCommand(0x90));
    EXPECT_TRUE(access.LeaveFlashMode());

    EXPECT_EQ(byte, RecordingChip::Pattern(0x0100));
    EXPECT_EQ(Chip().cycles, (Cycles{"W 2345=A5", "R 0100", "W 5555=AA", "W 2AAA=55", "W 5555=90"}));
    EXPECT_EQ(pc.ProtocolFaults(), Cycles{});
    EXPECT_FALSE(Drive().InFlashMode());
    // The one entry is the fixture's own; the host's accesses sent no other.
    EXPECT_EQ(Drive().EntryCommands(), 1);
    EXPECT_EQ(Drive().LeaveCommands(), 1);
    EXPECT_EQ(pc.platform.ports.In8(kBase + 7), 0x50);
    timing::RemoveTickHook(pc.machine);
}

TEST(SimFlashModeFaults, WrongSequencesAreFaultsAndRunNoCycle) {
    // Each script is wrong in one way, such as a swapped order, a missing step or an unknown code.
    // In the 0x007F case the A0 88 read runs and is logged, but 0x81 cannot start another sequence
    // on the same address phase.
    const struct {
        const char* script;
        const char* fault;
        Cycles cycles;  // of the correct accesses before the wrong one
    } cases[] = {
        {"c95 l34 h12", "cylinder low 0x34 written before cylinder high", {}},
        {"h12 l34 s", "cylinder high 0x12 without control code 0x95", {}},
        {"dA5 c84 cA0 c81 cC2 cC1", "data byte 0xA5 written without an address phase", {}},
        {"c95 h12 l34 s c83", "control codes 0x83 match no sequence at address 0x1234", {}},
        {"c95 h12 l34 s dA5 c84 c81 cA0 cC2 cC1", "control codes 0x84 0x81 match no sequence", {}},
        {"c95 h12 s l34", "status read before the address was complete", {}},
        {"c95 h12 l34 c81 cA0 c88 r", "control code 0x81 before the drive showed FlashReady", {}},
        {"c95 h12 l34 s c84 cA0 c81 cC2 cC1", "write sequence without a data byte", {}},
        {"c95 h12 l34 s dA5 c81 cA0 c88 r", "read sequence after data byte 0xA5", {}},
        {"c95 h12 l34 s c81 cA0 r", "control codes 0x81 0xA0 stop short of any sequence", {}},
        {"c95 h12 l34 s dA5 c84 cA0 s c81 cC2 cC1", "control codes 0x84 0xA0 stop short", {}},
        {"c95 h12 l34 s c81 cA0 c95 h00 l06 s", "control codes 0x81 0xA0 stop short", {}},
        {"c95 h12 l34 s r", "sector number read without a read sequence", {}},
        {"c95 h00 l7F s cA0 c88 r c81 cA0 c88 r", "control codes 0x81 match no sequence", {"R 007F"}},
        {"c95 h12 l34 s dA5 c95 h00 l06 s", "data byte 0xA5 left without a write sequence", {}},
        {"c08 s", "sector count 0x08 not followed by the leave command", {}},
        {"c12", "sector count 0x12 is no control code", {}},
        {"x81", "leave command without sector count 0x08", {}},
        {"xA0", "command 0xA0 in flash mode", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A new drive for each case keeps earlier faults out of the list.
        FlashModeWorld w;
        w.Script(c.script);
        const Cycles faults = w.Drive().ProtocolFaults();
        ASSERT_FALSE(faults.empty());
        // The first fault must contain the expected text. Further faults are allowed, since one
        // wrong step can upset the steps after it.
        EXPECT_NE(faults.front().find(c.fault), std::string::npos) << faults.front();
        EXPECT_EQ(w.Chip().cycles, c.cycles);
        EXPECT_TRUE(w.Drive().InFlashMode());
        // The next correct access works again.
        EXPECT_EQ(w.Script("c95 h00 l05 s c81 cA0 c88 r"), std::vector<std::uint8_t>{RecordingChip::Pattern(5)});
        // The correct access must add nothing to the copy of the list taken before it.
        EXPECT_EQ(w.Drive().ProtocolFaults(), faults);
    }
}

TEST_F(SimFlashMode, EntersAfterABusyMomentAndLeavesOnlyWithItsKeys) {
    Script("c08 x81");
    EXPECT_FALSE(Drive().InFlashMode());
    Script("s");
    EXPECT_EQ(lastStatus, 0x50);
    Script("c08 x81");  // leaving again is harmless
    Script("s");
    EXPECT_EQ(lastStatus, 0x50);

    // The drive answers the wrong key with the error bit, 0x51 instead of 0x50, and stays out of
    // flash mode.
    Script("d2B x80 s");  // the wrong key is an unknown command
    EXPECT_EQ(lastStatus, 0x51);
    EXPECT_FALSE(Drive().InFlashMode());

    // This status read replaces the old value in lastStatus and catches the drive while busy; the
    // w that follows then has to poll until 0x70 appears.
    Script("d2A x80 s");
    EXPECT_EQ(lastStatus, 0x80);
    Script("w");
    EXPECT_EQ(lastStatus, 0x70);
    Script("d2A x80 w");  // sent again in flash mode, as a retry would
    EXPECT_TRUE(Drive().InFlashMode());
    // Counts each 0x80 command: the fixture's, the one with the wrong key, the right one and the
    // repeat. The two leave commands include the one sent outside flash mode.
    EXPECT_EQ(Drive().EntryCommands(), 4);
    EXPECT_EQ(Drive().LeaveCommands(), 2);
    EXPECT_EQ(Drive().ProtocolFaults(), Cycles{});
}

TEST_F(SimFlashMode, OnlyTheSelectedDriveDecodes) {
    // Bit 4 of this register selects the slave, so the next script is not meant for the drive. Had
    // the drive taken it, the leftover data byte 0x2A would show up as a fault in the read that
    // follows.
    pc.platform.ports.Out8(kBase + 6, 0xB0);
    Script("c95 h12 l34 d2A");
    pc.platform.ports.Out8(kBase + 6, 0xA0);
    Script("c95 h00 l05 s c81 cA0 c88 r");
    EXPECT_EQ(Chip().cycles, Cycles{"R 0005"});
    EXPECT_EQ(Drive().ProtocolFaults(), Cycles{});
}

class SimFlashModeDropOut : public testing::Test, public FlashModeWorld {
protected:
    SimFlashModeDropOut() : FlashModeWorld(sim::device::TargetDrive(Recording()).DroppingOutAfter(2)) {}
};

// With a limit of two, both reads work and the third address phase finds status 0x50 where 0x70
// should be. The drive left by itself, so the host's accesses count as correct and the fault list
// stays empty.
TEST_F(SimFlashModeDropOut, StopsShowingFlashReadyAfterTheGivenAddressPhases) {
    Script("c95 h00 l01 s c81 cA0 c88 r c95 h00 l02 s c81 cA0 c88 r");
    EXPECT_EQ(lastStatus, 0x70);
    Script("c95 h00 l03 s");
    EXPECT_EQ(lastStatus, 0x50);
    EXPECT_FALSE(Drive().InFlashMode());
    EXPECT_EQ(Chip().cycles, (Cycles{"R 0001", "R 0002"}));
    EXPECT_EQ(Drive().ProtocolFaults(), Cycles{});
}

// Builds its own machine because the FlashModeWorld constructor expects the drive to enter flash
// mode.
class SimFlashModeIgnored : public testing::Test {
protected:
    sim::Pc pc{sim::PcSetup{}.At(kPosition, sim::device::TargetDrive().IgnoringFlashEntry())};
};

TEST_F(SimFlashModeIgnored, NeverShowsFlashReady) {
    auto& io = pc.platform.ports;
    io.Out8(kBase + 3, 0x2A);
    io.Out8(kBase + 7, 0x80);
    for (int poll = 0; poll < 1000; ++poll) ASSERT_NE(io.In8(kBase + 7), 0x70);
    EXPECT_FALSE(pc.Drive(kPosition).InFlashMode());
    // The command did reach the drive and was counted, although it had no effect.
    EXPECT_EQ(pc.Drive(kPosition).EntryCommands(), 1);
}

}  // namespace
