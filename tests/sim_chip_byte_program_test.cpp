/*
 * Drives simulated byte-programmed flash chips through bus cycles and checks their contents,
 * status bits and state. Simulated time moves when a test advances the machine its chip was made
 * with, so the usual order is to start an operation, advance, then read. The parameterised tests
 * run on each chip that ChipsInMode returns for byte programming; the last test picks chips by
 * name and compares their erase times with the host's waits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "sim/jedec_flash_chip.h"
#include "support/sim_chips.h"

namespace {

using sim::ChipState;

using test::Command;
using test::kMs;
using test::kUs;

// The erase begins only once both commands are in, and the function returns while it is still
// running.
void StartErase(sim::JedecFlashChip& chip) {
    Command(chip, 0x80);
    Command(chip, 0x10);
}

// Starts a program and returns at once. The caller must advance the machine by ProgramNs before
// reading the data; until then reads give status.
void Program(sim::JedecFlashChip& chip, std::uint32_t address, std::uint8_t data) {
    Command(chip, 0xA0);
    chip.WriteCycle(address, data);
}

// Two status reads in a row with DQ6 different.
bool Toggling(sim::JedecFlashChip& chip) { return ((chip.ReadCycle(0) ^ chip.ReadCycle(0)) & 0x40) != 0; }

class ByteProgramChip : public testing::TestWithParam<sim::ChipTraits> {
protected:
    // Ties the chip to the fixture's machine. Tests keep the chip in a local variable, so it is
    // destroyed before the machine.
    std::unique_ptr<sim::JedecFlashChip> Make(sim::ChipOptions options) {
        return sim::MakeChip(GetParam(), machine, options);
    }
    std::uint64_t ProgramNs() const { return GetParam().programUs * kUs; }

    sim::Machine machine;
};

TEST_P(ByteProgramChip, ProgrammingOnlyClearsBits) {
    auto chip = Make({.contents = sim::InitialContents::OldFirmware});
    const std::uint32_t address = 0x1234;
    const std::uint8_t old = sim::OldFirmwareByte(address);
    Program(*chip, address, 0xF0);  // after the program command even 0xF0 is data
    machine.Advance(ProgramNs());
    // Programming ANDs new data into old. The first write keeps the old high nibble and clears the
    // low one; 0x0F then clears the high nibble, leaving 0x00.
    EXPECT_EQ(chip->ReadCycle(address), old & 0xF0);
    Program(*chip, address, 0x0F);
    machine.Advance(ProgramNs());
    EXPECT_EQ(chip->ReadCycle(address), 0x00);
    EXPECT_EQ(chip->ReadCycle(address + 1), sim::OldFirmwareByte(address + 1));
    EXPECT_EQ(chip->Counts().bytePrograms, 2u);
    // Had the chip taken 0xF0 for a reset, the program would not have run; an empty list also
    // shows that no cycle was refused.
    EXPECT_TRUE(chip->IgnoredWrites().empty());
}

TEST_P(ByteProgramChip, ReadsShowTheStatusUntilTheProgramEnds) {
    auto chip = Make({});
    Program(*chip, 0x0100, 0x5A);
    EXPECT_EQ(chip->State(), ChipState::Programming);
    const std::uint8_t status = chip->ReadCycle(0x0100);
    // Bit 7 of 0x5A is 0, so its complement on DQ7 is 1. The mask 0xA0 keeps DQ7 and DQ5, giving
    // 0x80.
    EXPECT_EQ(status & 0xA0, 0x80);  // DQ7 the complement of the data's bit 7, no DQ5
    EXPECT_TRUE(Toggling(*chip));
    // Stops one nanosecond short, so that the next step pins the end of the program to the exact
    // time.
    machine.Advance(ProgramNs() - 1);
    EXPECT_TRUE(Toggling(*chip));
    machine.Advance(1);
    EXPECT_FALSE(Toggling(*chip));
    EXPECT_EQ(chip->ReadCycle(0x0100), 0x5A);
    EXPECT_EQ(chip->State(), ChipState::ReadArray);
}

TEST_P(ByteProgramChip, ChipEraseTogglesThenLeavesEveryByteErased) {
    auto chip = Make({.contents = sim::InitialContents::OldFirmware});
    StartErase(*chip);
    EXPECT_EQ(chip->State(), ChipState::Erasing);
    EXPECT_EQ(chip->ReadCycle(0) & 0xA0, 0x00);  // DQ7 0 while erasing
    std::uint64_t elapsedMs = 0;
    // Counts whole milliseconds until the toggling stops; the 70,000 limit ends the loop if it
    // never does.
    while (Toggling(*chip) && elapsedMs < 70'000) {
        machine.Advance(kMs);
        ++elapsedMs;
    }
    EXPECT_EQ(elapsedMs, GetParam().chipEraseMs);
    const auto& contents = chip->Contents();
    EXPECT_TRUE(std::all_of(contents.begin(), contents.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(chip->Counts().chipErases, 1u);
}

TEST_P(ByteProgramChip, AWeakByteReadsWrongForItsFirstFailingAttempts) {
    for (unsigned failing : {1u, 3u, 6u}) {
        // A new machine and chip per count, so attempts start from zero. Time has to be advanced
        // on fresh, not on the fixture's machine.
        sim::Machine fresh;
        auto chip = sim::MakeChip(GetParam(), fresh, {.weakBytes = {sim::WeakByte{0x0200, failing}}});
        for (unsigned attempt = 1; attempt <= failing + 1; ++attempt) {
            Program(*chip, 0x0200, 0x00);
            fresh.Advance(ProgramNs());
            // With failing = 3, attempts 1 to 3 read 0x01 and attempt 4 reads 0x00. No erase is
            // needed between them, since the retry only has to clear the bit left set.
            EXPECT_EQ(chip->ReadCycle(0x0200), attempt <= failing ? 0x01 : 0x00) << failing << " " << attempt;
        }
        Program(*chip, 0x0201, 0x00);
        fresh.Advance(ProgramNs());
        EXPECT_EQ(chip->ReadCycle(0x0201), 0x00);
        EXPECT_TRUE(chip->IgnoredWrites().empty());
    }
}

TEST_P(ByteProgramChip, AWeakByteThatRaisesDq5StaysBusyUntilAReset) {
    auto chip = Make({.weakBytes = {sim::WeakByte{0x0300, 1, sim::ProgramFault::RaisesDq5}}});
    Program(*chip, 0x0300, 0x00);
    EXPECT_EQ(chip->ReadCycle(0) & 0x20, 0x00);
    machine.Advance(ProgramNs());
    EXPECT_EQ(chip->ReadCycle(0) & 0x20, 0x20);
    machine.Advance(1000 * kMs);
    EXPECT_TRUE(Toggling(*chip));
    EXPECT_EQ(chip->State(), ChipState::TimedOut);

    Program(*chip, 0x0300, 0x00);
    // Once timed out, the chip refuses the whole sequence: the command's cycles and the data write
    // make four.
    EXPECT_EQ(chip->IgnoredWrites().size(), 4u);
    chip->WriteCycle(0x0000, 0xF0);
    EXPECT_EQ(chip->State(), ChipState::ReadArray);
    // The failed attempt left the byte erased, so it can be programmed again without an erase.
    EXPECT_EQ(chip->ReadCycle(0x0300), 0xFF);

    Program(*chip, 0x0300, 0x00);  // the second attempt succeeds
    machine.Advance(ProgramNs());
    EXPECT_EQ(chip->ReadCycle(0x0300), 0x00);
}

TEST_P(ByteProgramChip, AnEraseWhoseToggleNeverStopsIgnoresEvenTheReset) {
    auto chip = Make({.contents = sim::InitialContents::OldFirmware, .eraseFault = sim::EraseFault::ToggleNeverStops});
    StartErase(*chip);
    machine.Advance(70'000 * kMs);
    EXPECT_TRUE(Toggling(*chip));
    EXPECT_EQ(chip->ReadCycle(0) & 0x20, 0x00);
    // Unlike a chip in the TimedOut state, one that is still Erasing does not obey the reset.
    chip->WriteCycle(0x0000, 0xF0);
    EXPECT_EQ(chip->State(), ChipState::Erasing);
}

TEST_P(ByteProgramChip, Dq5RisesDuringAnEraseAtTheSetTime) {
    auto chip = Make({.contents = sim::InitialContents::OldFirmware,
                      .eraseFault = sim::EraseFault::Dq5Rises,
                      .eraseDq5AfterNs = 50 * kMs});
    StartErase(*chip);
    machine.Advance(50 * kMs - 1);
    EXPECT_EQ(chip->ReadCycle(0) & 0x20, 0x00);
    machine.Advance(1);
    EXPECT_EQ(chip->ReadCycle(0) & 0x20, 0x20);
    machine.Advance(70'000 * kMs);
    EXPECT_TRUE(Toggling(*chip));
    chip->WriteCycle(0x0000, 0xF0);
    EXPECT_EQ(chip->State(), ChipState::ReadArray);
    // The erase was cut off by the fault, so after the reset the old contents are still there.
    EXPECT_EQ(chip->ReadCycle(0x0100), sim::OldFirmwareByte(0x0100));
}

INSTANTIATE_TEST_SUITE_P(SimChips, ByteProgramChip, testing::ValuesIn(test::ChipsInMode(sim::ChipMode::ByteProgram)),
                         [](const auto& info) { return test::ChipTestName(info); });

// The host waits a fixed time after the erase command for some chips and
// watches the toggle bit for the others.
struct EraseWait {
    const char* chip;
    std::uint32_t hostFixedWaitMs;  // 0: waited on the toggle bit, so it must outlast the longest fixed wait
};

TEST(SimChipErase, EndsWithinTheHostsFixedWaitOrTakesSeconds) {
    constexpr EraseWait kWaits[] = {
        {"SST39SF010", 100}, {"A290011", 2000}, {"PDT29C010L", 2000}, {"MX29F001T/B", 0}, {"AT49F001NT", 0},
    };
    for (const EraseWait& wait : kWaits) {
        sim::Machine machine;
        auto chip = sim::MakeChip(wait.chip, machine);
        ASSERT_NE(chip, nullptr) << wait.chip;
        StartErase(*chip);
        // A chip with a fixed wait must be done by then: SST39SF010 within 100 ms. One with 0 gets
        // 2000 ms and must still be erasing.
        machine.Advance((wait.hostFixedWaitMs != 0 ? wait.hostFixedWaitMs : 2000) * kMs);
        EXPECT_EQ(chip->State(), wait.hostFixedWaitMs != 0 ? ChipState::ReadArray : ChipState::Erasing) << wait.chip;
        if (wait.hostFixedWaitMs != 0) {
            // Sets a lower bound of half the wait: at least 50 ms for a wait of 100, at least 1000
            // for 2000.
            EXPECT_GE(chip->Traits().chipEraseMs * 2, wait.hostFixedWaitMs) << wait.chip << " erases too fast to be real";
        }
    }
}

}  // namespace
