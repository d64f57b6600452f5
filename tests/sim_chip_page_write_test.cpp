/*
 * Checks how simulated page-write chips collect bytes, start the internal write and show its
 * progress. LoadPage sends the protected prefix and then the data at a host's pace. The write
 * starts when all 128 bytes are loaded or when the pause after a byte reaches the byte load time,
 * and it ends after the page write time. Time moves only through Advance, so the tests can stop
 * one nanosecond before a limit and then step onto it.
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

using test::kMs;
using test::kUs;
// What the host spends on one byte of a page: about ten port accesses.
constexpr std::uint64_t kHostByteNs = 10 * kUs;

// The step of 3 is odd, so the 128 offsets of a page give 128 different values even after wrapping
// at 256, and a byte stored at the wrong offset shows up.
std::uint8_t PageByte(std::uint32_t offset) { return static_cast<std::uint8_t>(0x30 + offset * 3); }

class PageWriteChip : public testing::TestWithParam<sim::ChipTraits> {
protected:
    void Prefix() {
        chip.WriteCycle(0x5555, 0xAA);
        chip.WriteCycle(0x2AAA, 0x55);
        chip.WriteCycle(0x5555, 0xA0);
    }
    // The protected prefix, then the bytes at the host's pace.
    void LoadPage(std::uint32_t base, std::uint32_t firstOffset, std::uint32_t count) {
        Prefix();
        for (std::uint32_t offset = firstOffset; offset < firstOffset + count; ++offset) {
            // The pause comes before the write, so on return no time has passed since the last
            // byte and a test can measure the byte load time from there. It must stay shorter than
            // that time, or the page would close half loaded.
            machine.Advance(kHostByteNs);
            chip.WriteCycle(base + offset, PageByte(offset));
        }
    }
    std::uint64_t ByteLoadNs() const { return GetParam().byteLoadUs * kUs; }
    std::uint64_t PageWriteNs() const { return GetParam().pageWriteMs * kMs; }
    // Two reads in a row differ in bit 6 while a write is running. Any address would do, and the
    // order of the two reads does not matter to the XOR.
    bool Toggling() { return ((chip.ReadCycle(0) ^ chip.ReadCycle(0)) & 0x40) != 0; }

    sim::Machine machine;
    sim::JedecFlashChip chip{GetParam(), machine, {.contents = sim::InitialContents::OldFirmware}};
};

TEST_P(PageWriteChip, TheFullPageStartsTheWriteAndPollingShowsTheLastByteComplemented) {
    LoadPage(0x0200, 0, 128);
    EXPECT_EQ(chip.State(), ChipState::PageWriting);
    const std::uint8_t last = PageByte(127);
    // The last byte is 0x30 + 127 * 3 = 429, which wraps to 0xAD. Its bit 7 is set, so polling
    // must show that bit clear until the write is done.
    EXPECT_EQ(chip.ReadCycle(0x027F) & 0x80, ~last & 0x80);
    EXPECT_NE(chip.ReadCycle(0x027F), last);
    EXPECT_TRUE(Toggling());
    machine.Advance(PageWriteNs() - 1);
    EXPECT_EQ(chip.State(), ChipState::PageWriting);
    machine.Advance(1);
    EXPECT_EQ(chip.ReadCycle(0x027F), last);
    for (std::uint32_t offset = 0; offset < 128; ++offset) {
        EXPECT_EQ(chip.ReadCycle(0x0200 + offset), PageByte(offset)) << offset;
    }
    // The bytes just below and just above the page, 0x0200 to 0x027F, must keep their old
    // contents.
    EXPECT_EQ(chip.ReadCycle(0x01FF), sim::OldFirmwareByte(0x01FF));
    EXPECT_EQ(chip.ReadCycle(0x0280), sim::OldFirmwareByte(0x0280));
    EXPECT_EQ(chip.Counts().pageWrites, 1u);
    EXPECT_TRUE(chip.IgnoredWrites().empty());
}

TEST_P(PageWriteChip, APauseOfTheByteLoadTimeWritesThePageWithUnloadedBytesErased) {
    // Loads offsets 5, 6 and 7. The other 125 bytes of the page are never sent and must read 0xFF
    // afterwards, not the old firmware.
    LoadPage(0x0300, 5, 3);
    machine.Advance(ByteLoadNs() - 1);
    EXPECT_EQ(chip.State(), ChipState::PageLoad);
    EXPECT_EQ(chip.ReadCycle(0x0305), sim::OldFirmwareByte(0x0305));  // nothing written yet
    machine.Advance(1);
    EXPECT_EQ(chip.State(), ChipState::PageWriting);

    chip.WriteCycle(0x0308, PageByte(8));  // too late for this page
    ASSERT_EQ(chip.IgnoredWrites().size(), 1u);
    EXPECT_EQ(chip.IgnoredWrites()[0].why, sim::IgnoredWhy::Busy);

    machine.Advance(PageWriteNs());
    for (std::uint32_t offset = 0; offset < 128; ++offset) {
        const bool loaded = offset >= 5 && offset < 8;
        EXPECT_EQ(chip.ReadCycle(0x0300 + offset), loaded ? PageByte(offset) : 0xFF) << offset;
    }
    EXPECT_EQ(chip.ReadCycle(0x0380), sim::OldFirmwareByte(0x0380));
}

TEST_P(PageWriteChip, AByteLoadedAgainReplacesTheFirstAndDoesNotFillThePage) {
    // Offsets 0 to 126 are loaded, so writing offset 0 again is the 128th write but still leaves
    // 127 different bytes. The page fills only when offset 127 arrives.
    LoadPage(0x0500, 0, 127);
    machine.Advance(kHostByteNs);
    chip.WriteCycle(0x0500, 0x11);
    EXPECT_EQ(chip.State(), ChipState::PageLoad);
    machine.Advance(kHostByteNs);
    chip.WriteCycle(0x057F, PageByte(127));
    EXPECT_EQ(chip.State(), ChipState::PageWriting);
    machine.Advance(PageWriteNs());
    EXPECT_EQ(chip.ReadCycle(0x0500), 0x11);
    EXPECT_EQ(chip.ReadCycle(0x057F), PageByte(127));
}

TEST_P(PageWriteChip, AByteForAnotherPageIsNotLatched) {
    LoadPage(0x0400, 0, 2);
    // The page ends at 0x047F, so this address is the first one of the next page.
    chip.WriteCycle(0x0480, 0x00);
    // Two bytes do not fill the page, so the wait covers the pause that closes it and then the
    // write itself.
    machine.Advance(ByteLoadNs() + PageWriteNs());
    EXPECT_EQ(chip.ReadCycle(0x0480), sim::OldFirmwareByte(0x0480));
    EXPECT_EQ(chip.ReadCycle(0x0401), PageByte(1));
    ASSERT_EQ(chip.IgnoredWrites().size(), 1u);
    EXPECT_EQ(chip.IgnoredWrites()[0].why, sim::IgnoredWhy::OutsidePage);
}

TEST_P(PageWriteChip, AWeakByteReadsWrongForItsFirstFailingAttempts) {
    for (unsigned failing : {1u, 4u, 6u}) {
        // A new machine and chip for each count, because the failed attempts add up in the chip.
        // With a count of 1, attempt 1 reads wrong and attempt 2 reads right.
        sim::Machine fresh;
        sim::JedecFlashChip weak(GetParam(), fresh, {.weakBytes = {sim::WeakByte{0x0005, failing}}});
        for (unsigned attempt = 1; attempt <= failing + 1; ++attempt) {
            weak.WriteCycle(0x5555, 0xAA);
            weak.WriteCycle(0x2AAA, 0x55);
            weak.WriteCycle(0x5555, 0xA0);
            // No time passes between these writes. The 128th byte starts the page write by itself,
            // so the page write time is the whole wait.
            for (std::uint32_t offset = 0; offset < 128; ++offset) weak.WriteCycle(offset, PageByte(offset));
            fresh.Advance(PageWriteNs());
            EXPECT_EQ(weak.ReadCycle(0x0005) == PageByte(5), attempt > failing) << failing << " " << attempt;
            EXPECT_EQ(weak.ReadCycle(0x0006), PageByte(6));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SimChips, PageWriteChip, testing::ValuesIn(test::ChipsInMode(sim::ChipMode::PageWrite)),
                         [](const auto& info) { return test::ChipTestName(info); });

}  // namespace
