/*
 * Checks the chip erase sequence sent through a drive's task-file registers, and the ways its end
 * is awaited: not at all, by a fixed time, or by reading until bit six stops toggling. The tests
 * queue data bytes on the fixture's channel, or claim its ports for a device of their own, then
 * call the flash functions. They judge the result by the recorded port traffic and by the
 * simulated clock, which moves without real waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "flash/chip_erase.h"
#include "sim/pc.h"
#include "support/flash_mode_test.h"
#include "timing/tick_countdown.h"
#include "support/text_count.h"

namespace {

using flash::FlashChipTable;

// The pair must be in the table, because the search result is dereferenced as it stands.
const flash::FlashChipEntry& Chip(std::uint8_t manufacturer, std::uint8_t device) {
    return *std::find_if(FlashChipTable.begin(), FlashChipTable.end(), [&](const flash::FlashChipEntry& e) {
        return e.manufacturerId == manufacturer && e.deviceId == device;
    });
}

using test::CountOf;

using ChipErase = test::FlashModeTest;

// The usual six-cycle chip erase: AA to 5555, 55 to 2AAA, 80 to 5555, then AA, 55 and 10 in the
// same way. CylHigh and CylLow carry the address, SectorNumber the data byte that follows it.
constexpr const char* kEraseCommands =
    "CylHigh=55 CylLow=55 SectorNumber=AA CylHigh=2A CylLow=AA SectorNumber=55 CylHigh=55 CylLow=55 SectorNumber=80 "
    "CylHigh=55 CylLow=55 SectorNumber=AA CylHigh=2A CylLow=AA SectorNumber=55 CylHigh=55 CylLow=55 SectorNumber=10";

TEST_F(ChipErase, PageWriteChipsNeedNoEraseAndTouchNothing) {
    auto access = Access();
    const std::uint64_t start = pc.machine.NowNs();
    EXPECT_TRUE(flash::EraseChip(access, Chip(0xDA, 0xC1), flash::kModePageWrite));
    EXPECT_TRUE(pc.trace.Accesses().empty());
    EXPECT_EQ(pc.machine.NowNs(), start);
}

TEST_F(ChipErase, FixedWaitChipsGetTheSixCyclesThenTheirWaitWithoutARead) {
    const struct {
        std::uint8_t manufacturer, device;
        std::uint64_t waitMs;
    } cases[] = {{0x37, 0xA1, 2000}, {0x40, 0x01, 2000}, {0xBF, 0xB5, 100}};
    for (const auto& c : cases) {
        pc.trace.Clear();
        auto access = Access();
        const std::uint64_t start = pc.machine.NowNs();
        EXPECT_TRUE(flash::EraseChip(access, Chip(c.manufacturer, c.device), flash::kModeEraseThenByte));
        // Registers 3, 4 and 5 hold data and address; the strobes written to register 2 are left
        // out of this comparison.
        EXPECT_EQ(pc.trace.TaskFileWrites(0x1F0, {3, 4, 5}), kEraseCommands);
        // The trace text marks a read with a question mark, so none may appear for the data
        // register.
        EXPECT_EQ(pc.trace.TaskFile(0x1F0, {3}).find('?'), std::string::npos) << "no data read";
        const std::uint64_t tookMs = (pc.machine.NowNs() - start) / 1'000'000;
        EXPECT_GE(tookMs, c.waitMs);
        // The division drops the fraction of a millisecond; one more is allowed for the command
        // cycles themselves.
        EXPECT_LE(tookMs, c.waitMs + 1);
    }
}

TEST_F(ChipErase, ToggleWaitEndsWhenTwoReadsAgreeInBitSix) {
    // Each read is compared with the one before in bit 0x40. In the first case 40/00 and 00/40
    // differ and 40/40 agree, so four reads are made. A difference is fatal once the earlier read
    // of the pair had DQ5, 0x20, set: in the last case 00/60 goes on, but 60/20 fails.
    const struct {
        std::deque<std::uint8_t> reads;
        bool result;
        int statusReads;
    } cases[] = {
        {{0x40, 0x00, 0x40, 0x40}, true, 4},  // toggles twice, then stops
        {{0x60, 0x60}, true, 2},              // agree even with DQ5 set
        {{0x20, 0x40}, false, 2},             // still toggling after DQ5
        {{0x00, 0x60, 0x20}, false, 3},       // DQ5 rises while toggling
    };
    for (const auto& c : cases) {
        pc.trace.Clear();
        channel.dataBytes = c.reads;
        auto access = Access();
        EXPECT_EQ(flash::WaitToggleBit(access, Chip(0x1F, 0x04), flash::kEraseToggleLimitMicros), c.result);
        const std::string traffic = pc.trace.TaskFile(0x1F0, {2, 3, 4, 5});
        EXPECT_EQ(CountOf(traffic, "SectorNumber?"), c.statusReads);
        // Every status read: address 0, then the maker's five strobes.
        EXPECT_EQ(CountOf(traffic, "SectorCount=95 CylHigh=00 CylLow=00 SectorCount=81 SectorCount=A0 SectorCount=88 "
                                 "SectorCount=84 SectorCount=90 SectorNumber?"),
                  c.statusReads);
    }
}

TEST_F(ChipErase, StatusReadStrobesFollowTheMaker) {
    const struct {
        std::uint8_t manufacturer;
        const char* strobes;
    } cases[] = {
        {0x1F, "SectorCount=95 SectorCount=81 SectorCount=A0 SectorCount=88 SectorCount=84 SectorCount=90"},
        {0xBF, "SectorCount=95 SectorCount=82 SectorCount=A0 SectorCount=84 SectorCount=90"},
        {0x40, "SectorCount=95 SectorCount=A0 SectorCount=81 SectorCount=88 SectorCount=90 SectorCount=82 "
               "SectorCount=82 SectorCount=84 SectorCount=84"},
        // Makers without a sequence of their own read as an ordinary byte read.
        {0xC2, "SectorCount=95 SectorCount=81 SectorCount=A0 SectorCount=88"},
        {0x37, "SectorCount=95 SectorCount=81 SectorCount=A0 SectorCount=88"},
    };
    for (const auto& c : cases) {
        pc.trace.Clear();
        channel.dataBytes = {0x5A};
        auto access = Access();
        std::uint8_t status = 0;
        // Of address 0x10023 the cylinder registers carry only the lower 16 bits, 0x0023, as
        // checked below.
        EXPECT_TRUE(flash::ReadFlashStatus(access, c.manufacturer, 0x10023, status));
        EXPECT_EQ(status, 0x5A);
        EXPECT_EQ(pc.trace.TaskFileWrites(0x1F0, {2}), c.strobes) << int(c.manufacturer);
        EXPECT_EQ(pc.trace.TaskFileWrites(0x1F0, {4, 5}), "CylHigh=00 CylLow=23");
    }
}

TEST_F(ChipErase, SstStatusReadWaitsOneRefreshStepAfterTheAddressAndBeforeItsStrobes) {
    channel.dataBytes = {0x00};
    auto access = Access();
    std::uint8_t status = 0;
    ASSERT_TRUE(flash::ReadFlashStatus(access, 0xBF, 0, status));
    // The traffic in order: A for the address phase's last write, R for a
    // read of port 0x61, S for a strobe.
    std::string order;
    // Successive reads of port 0x61 become one R, since how many polls a wait takes does not
    // matter. The value 0x95 is skipped because it is written before the address; the maker's
    // other four strobes give SSSS.
    for (const auto& a : pc.trace.Accesses()) {
        if (a.port == 0x61) {
            if (order.empty() || order.back() != 'R') order += 'R';
        } else if (a.op == sim::PortTrace::Op::Out8 && a.port == 0x1F4) {
            order += 'A';
        } else if (a.op == sim::PortTrace::Op::Out8 && a.port == 0x1F2 && a.value != 0x95) {
            order += 'S';
        }
    }
    EXPECT_EQ(order, "ARSSSS");
}

TEST_F(ChipErase, MxicEraseIsWaitedForUntilTheToggleStops) {
    // Six toggling reads, then the erase is over.
    channel.dataBytes = {0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x40};
    auto access = Access();
    EXPECT_TRUE(flash::EraseChip(access, Chip(0xC2, 0x18), flash::kModeEraseThenByte));
    const std::string traffic = pc.trace.TaskFile(0x1F0, {2, 3, 4, 5});
    EXPECT_EQ(CountOf(traffic, "SectorNumber?"), 7);
    // Each one an ordinary byte read at address 0.
    EXPECT_EQ(CountOf(traffic, "SectorCount=95 CylHigh=00 CylLow=00 SectorCount=81 SectorCount=A0 SectorCount=88 "
                             "SectorNumber?"),
              7);
}

TEST_F(ChipErase, AToggleThatNeverStopsFailsOnceTheClockBoundPasses) {
    // Answers register 7 with a ready status and flips bit 0x40 on each read of register 3. DQ5
    // stays clear, so only the clock can end the wait. The mask with 7 yields the register number
    // because the claimed ports start at a multiple of 8.
    class Toggling final : public sim::PortDevice {
    public:
        std::uint8_t Read8(std::uint16_t port) override {
            if ((port & 7) == 7) return 0x70;
            return (port & 7) == 3 ? (flip ^= 0x40) : 0;
        }
        void Write8(std::uint16_t, std::uint8_t) override {}
        std::uint8_t flip = 0;
    } toggling;
    pc.machine.Claim(0x1F0, 8, toggling);
    pc.trace.SetRecording(false);  // a minute of polling
    auto access = Access();
    const std::uint64_t start = pc.machine.NowMicros();
    EXPECT_FALSE(flash::EraseChip(access, Chip(0x1F, 0x04), flash::kModeEraseThenByte));
    const std::uint64_t took = pc.machine.NowMicros() - start;
    EXPECT_GE(took, 66'000'000u);  // 66 s, as long as a packet command may take
    EXPECT_LE(took, 66'001'000u);
}

TEST_F(ChipErase, OncePastTheLimitAFreshPairOfReadsDecides) {
    // The second status read still toggles; meanwhile the process is kept
    // off the processor for 200 ms, past the byte program's 110 ms, and the
    // byte finishes. Then a pair of reads that agree, or that still toggle.
    class AwayDuringTheSecondRead final : public sim::PortDevice {
    public:
        AwayDuringTheSecondRead(sim::Machine& machine, bool doneMeanwhile) : machine_(machine), done_(doneMeanwhile) {}
        std::uint8_t Read8(std::uint16_t port) override {
            if ((port & 7) == 7) return 0x70;
            if ((port & 7) != 3) return 0x00;
            ++reads;
            // The jump happens inside the read, so the wait finds its 110 ms exceeded right after
            // a pair that still differed, 0x00 and 0x40.
            if (reads == 2) machine_.Advance(200'000'000);
            // Reads 1 and 2 give 0x00 and 0x40. When done, reads 3 and 4 both give 0x40 and agree;
            // when still busy they give 0x00 and 0x40 again and differ.
            if (reads <= 2 || !done_) return (reads & 1) != 0 ? 0x00 : 0x40;
            return 0x40;
        }
        void Write8(std::uint16_t, std::uint8_t) override {}
        int reads = 0;

    private:
        sim::Machine& machine_;
        bool done_;
    };
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done ? "done meanwhile" : "still busy");
        AwayDuringTheSecondRead chip(pc.machine, done);
        pc.machine.Claim(0x1F0, 8, chip);
        auto access = Access();
        EXPECT_EQ(flash::WaitToggleBit(access, Chip(0x1F, 0x04), 110'000), done);
        // Four reads in both cases: when done, the third already equals the second, yet a whole
        // new pair is taken before deciding.
        EXPECT_EQ(chip.reads, 4);
    }
}

TEST_F(ChipErase, AFailedCommandSendsNothingMore) {
    // The drive never reports ready, so the sequence stops in its first cycle: the address has
    // gone out, but no data byte or later cycle may follow.
    channel.status = 0x00;
    auto access = Access();
    EXPECT_FALSE(flash::EraseChip(access, Chip(0x1F, 0x04), flash::kModeEraseThenByte));
    EXPECT_EQ(pc.trace.TaskFileWrites(0x1F0), "SectorCount=95 CylHigh=55 CylLow=55");
}

}  // namespace
