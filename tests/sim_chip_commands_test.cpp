/*
 * Checks the JEDEC command handling that the simulated flash chips share. Each AnyChip test writes
 * bus cycles to a fresh chip holding the old firmware pattern, moves the simulated clock by hand,
 * and then looks at the chip's state, its read data and its log of ignored writes. That log ties
 * the tests together: a wrong cycle must leave an entry with its reason, while a legal sequence
 * must leave none. The suite runs for each entry of AllChips, so an expectation has to hold for
 * all of them or come from GetParam().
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
using sim::IgnoredWhy;

using test::Command;

// Adds two chips made from ID codes alone to those of the table. With codes 0xFF 0xFF,
// identification reads the same as erased flash, so the tests compare with the old firmware
// pattern to tell the array from the codes.
std::vector<sim::ChipTraits> AllChips() {
    std::vector<sim::ChipTraits> chips(sim::kSimChips.begin(), sim::kSimChips.end());
    chips.push_back(sim::UnknownChipTraits(0xFF, 0xFF));
    chips.push_back(sim::UnknownChipTraits(0xDA, 0x00));
    return chips;
}

// The machine is declared before the chip because members are initialised in that order and the
// chip's initialiser takes the machine.
class AnyChip : public testing::TestWithParam<sim::ChipTraits> {
protected:
    sim::Machine machine;
    sim::JedecFlashChip chip{GetParam(), machine, {.contents = sim::InitialContents::OldFirmware}};
};

TEST_P(AnyChip, IdentificationModeShowsTheCodesUntilAResetCommand) {
    Command(chip, 0x90);
    EXPECT_EQ(chip.State(), ChipState::Identify);
    // A simulated second passes to show that the mode has no timeout, and address 0 is read twice
    // to show that reading does not end it.
    machine.Advance(1'000'000'000);
    EXPECT_EQ(chip.ReadCycle(0), GetParam().manufacturerId);
    EXPECT_EQ(chip.ReadCycle(1), GetParam().deviceId);
    EXPECT_EQ(chip.ReadCycle(0), GetParam().manufacturerId);

    Command(chip, 0xF0);
    EXPECT_EQ(chip.State(), ChipState::ReadArray);
    EXPECT_EQ(chip.ReadCycle(0), sim::OldFirmwareByte(0));
    EXPECT_EQ(chip.ReadCycle(1), sim::OldFirmwareByte(1));

    Command(chip, 0x90);
    chip.WriteCycle(0x1234, 0xF0);  // the plain reset, at any address
    EXPECT_EQ(chip.ReadCycle(1), sim::OldFirmwareByte(1));
    EXPECT_TRUE(chip.IgnoredWrites().empty());
}

TEST_P(AnyChip, AWriteWithoutACommandChangesNothing) {
    chip.WriteCycle(0x0100, 0x00);
    machine.Advance(100'000'000);
    EXPECT_EQ(chip.ReadCycle(0x0100), sim::OldFirmwareByte(0x0100));
    EXPECT_EQ(chip.State(), ChipState::ReadArray);
    ASSERT_EQ(chip.IgnoredWrites().size(), 1u);
    EXPECT_EQ(chip.IgnoredWrites()[0].why, IgnoredWhy::NoCommand);
    // Adding both counters lets one check serve chips programmed by byte and chips written by
    // page.
    EXPECT_EQ(chip.Counts().bytePrograms + chip.Counts().pageWrites, 0u);
}

TEST_P(AnyChip, AMisaddressedUnlockIsIgnoredAndTheNextCommandWorks) {
    // The first cycle is accepted and not logged. 0x55 at 0x2AAB breaks the unlock, so 0x90 then
    // arrives as a plain write without a command: two entries, with different reasons.
    chip.WriteCycle(0x5555, 0xAA);
    chip.WriteCycle(0x2AAB, 0x55);
    chip.WriteCycle(0x5555, 0x90);
    EXPECT_EQ(chip.State(), ChipState::ReadArray);
    EXPECT_EQ(chip.ReadCycle(0), sim::OldFirmwareByte(0));
    ASSERT_EQ(chip.IgnoredWrites().size(), 2u);
    EXPECT_EQ(chip.IgnoredWrites()[0].address, 0x2AABu);
    EXPECT_EQ(chip.IgnoredWrites()[0].why, IgnoredWhy::Misaddressed);
    EXPECT_EQ(chip.IgnoredWrites()[0].state, ChipState::CommandCycles);
    EXPECT_EQ(chip.IgnoredWrites()[1].why, IgnoredWhy::NoCommand);

    Command(chip, 0x90);
    EXPECT_EQ(chip.ReadCycle(1), GetParam().deviceId);
}

TEST_P(AnyChip, AnEraseSequenceWithAWrongLastCycleErasesNothing) {
    // The second unlock is still a legal part of an erase, so the sequence breaks at its last
    // cycle and the log holds one entry, not three.
    Command(chip, 0x80);
    Command(chip, 0x30);  // a sector erase, which these chips do not take
    machine.Advance(10'000'000'000);
    EXPECT_EQ(chip.Counts().chipErases, 0u);
    EXPECT_EQ(chip.ReadCycle(0x0100), sim::OldFirmwareByte(0x0100));
    ASSERT_EQ(chip.IgnoredWrites().size(), 1u);
    EXPECT_EQ(chip.IgnoredWrites()[0].why, IgnoredWhy::BrokenSequence);
    EXPECT_EQ(chip.IgnoredWrites()[0].data, 0x30);
}

TEST_P(AnyChip, ALoneResetPartOfTheWayThroughASequenceIsNoFault) {
    chip.WriteCycle(0x5555, 0xAA);
    chip.WriteCycle(0x2AAA, 0x55);
    // The reset comes where a command at 0x5555 is due, yet address 0 does not make it a
    // misaddressed cycle.
    chip.WriteCycle(0x0000, 0xF0);
    EXPECT_EQ(chip.State(), ChipState::ReadArray);
    EXPECT_TRUE(chip.IgnoredWrites().empty());
}

TEST_P(AnyChip, CommandsWrittenDuringAnEraseAreIgnored) {
    Command(chip, 0x80);
    Command(chip, 0x10);
    ASSERT_EQ(chip.State(), ChipState::Erasing);
    Command(chip, 0x90);
    // The busy chip logs the two unlock cycles as well as the command byte.
    EXPECT_EQ(chip.IgnoredWrites().size(), 3u);
    for (const sim::IgnoredWrite& write : chip.IgnoredWrites()) {
        EXPECT_EQ(write.why, IgnoredWhy::Busy);
        EXPECT_EQ(write.state, ChipState::Erasing);
    }
    // The widening comes before the multiplication: 5000 ms would be 5,000,000,000 ns, more than
    // 32 bits hold.
    machine.Advance(std::uint64_t{GetParam().chipEraseMs} * 1'000'000);
    EXPECT_EQ(chip.State(), ChipState::ReadArray);
    EXPECT_EQ(chip.ReadCycle(0), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(SimChips, AnyChip, testing::ValuesIn(AllChips()),
                         [](const auto& info) { return test::ChipTestName(info, true); });

TEST(SimChipTraits, LookUpByNameAndFactory) {
    sim::Machine machine;
    auto chip = sim::MakeChip("SST39SF010", machine);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->Traits().manufacturerId, 0xBF);
    EXPECT_EQ(chip->Traits().deviceId, 0xB5);
    EXPECT_EQ(sim::MakeChip("SST39SF020", machine), nullptr);
}

}  // namespace
