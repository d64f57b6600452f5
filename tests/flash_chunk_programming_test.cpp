/*
 * Runs flash::ProgramChunk and flash::VerifyChunk on a simulated PC and checks the register
 * traffic they cause on the channel at 0x1F0. A test queues in channel.dataBytes what the drive
 * will answer, hands over one 128-byte chunk, then compares the recorded trace, the returned bool
 * and chunkSum with what it expects. Where one test runs several cases, the trace is cleared
 * before each call, as it would otherwise still hold the earlier traffic. Time limits are measured
 * on the simulated machine's clock.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "flash/chip_erase.h"
#include "flash/chunk_programming.h"
#include "sim/pc.h"
#include "support/away_during_read.h"
#include "support/flash_mode_test.h"
#include "timing/tick_countdown.h"
#include "support/text_count.h"

namespace {

using flash::FlashChipTable;

using test::CountOf;

class ChunkProgramming : public test::FlashModeTest {
protected:
    void SetUp() override {
        // Since 7 is odd, the 128 values all differ, so a byte sent out of place shows in the
        // trace. The last is 127 * 7 + 3 = 892, which is 0x7C in eight bits, the value a page poll
        // waits for.
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    bool Program(const flash::FlashChipEntry& chip, std::uint32_t address) {
        auto access = Access();
        return flash::ProgramChunk(access, chip, chip.mode, source, address, chunkSum);
    }

    std::array<std::uint8_t, 128> source{};
    // Larger than 128 * 0xFF = 0x7F80, so no chunk can add up to it: a sum that comes out right
    // was set by ProgramChunk, not left over.
    std::uint16_t chunkSum = 0xBEEF;
};

TEST_F(ChunkProgramming, PageWriteSendsOneCommandAllBytesThenPollsTheLastByte) {
    // The poll reads the last address of the chunk, start + 127. For 0x1E200 that is 0x1E27F, of
    // which the two cylinder registers carry only the low 16 bits, E2 and 7F.
    const struct {
        std::uint32_t address;
        const char* poll;
    } cases[] = {{0x0000, "CylHigh=00 CylLow=7F"}, {0xFF80, "CylHigh=FF CylLow=FF"}, {0x1E200, "CylHigh=E2 CylLow=7F"}};
    for (const auto& c : cases) {
        pc.trace.Clear();
        channel.dataBytes = {source[127]};
        ASSERT_TRUE(Program(FlashChipTable[0], c.address));
        const std::string writes = pc.trace.TaskFileWrites(0x1F0, {3});
        // The command goes out once, as three bytes, with nothing between the data bytes. The 50
        // characters compared next are those three writes, 16 each, and the first two letters of
        // the fourth.
        EXPECT_EQ(CountOf(writes, "SectorNumber="), 3 + 128);
        EXPECT_EQ(writes.substr(0, 50), "SectorNumber=AA SectorNumber=55 SectorNumber=A0 Se");
        const std::string traffic = pc.trace.TaskFile(0x1F0, {2, 3, 4, 5});
        const std::string tail = std::string("SectorCount=95 ") + c.poll + " SectorCount=A0 SectorCount=88 SectorNumber?";
        EXPECT_NE(traffic.rfind(tail), std::string::npos) << c.address;
        EXPECT_EQ(traffic.substr(traffic.size() - 2), "7C") << "ends on the first poll read";
    }
}

TEST_F(ChunkProgramming, PagePollThatNeverMatchesFailsWithinTwoTicks) {
    channel.dataBytes = {};  // 0xFF forever; the last source byte is not 0xFF
    ASSERT_NE(source[127], 0xFF);
    const std::uint64_t start = pc.machine.NowNs();
    EXPECT_FALSE(Program(FlashChipTable[0], 0));
    // At 18.2065 ticks a second, two ticks are about 109.9 ms; the bound of 2.1 leaves some 5 ms
    // for the page write itself and the last poll.
    const double waitedTicks = (pc.machine.NowNs() - start) * 18.2065 / 1e9;
    EXPECT_LE(waitedTicks, 2.1);
    // Polls repeat the two strobes with no new address phase.
    const std::string traffic = pc.trace.TaskFileWrites(0x1F0, {2});
    EXPECT_NE(traffic.find("SectorCount=A0 SectorCount=88 SectorCount=A0 SectorCount=88"), std::string::npos);
}

TEST_F(ChunkProgramming, APagePollKeptOffTheProcessorPastItsLimitLooksOnceMoreAndThatLookDecides) {
    test::AwayDuringRead away(pc.machine, channel, 0x1F0, 3);
    const std::uint8_t last = source[127];
    const std::uint8_t other = static_cast<std::uint8_t>(~last);
    for (const bool writtenMeanwhile : {true, false}) {
        SCOPED_TRACE(writtenMeanwhile ? "written meanwhile" : "still writing");
        channel.dataBytes = {other, writtenMeanwhile ? last : other};
        // 200 ms is about 3.6 ticks, so the limit has passed by the time the first read is over
        // with 0x83, the complement of 0x7C. A second read must follow: 0x7C makes the call
        // succeed, another 0x83 makes it fail.
        away.Arm(1, 200'000'000);  // past the two ticks
        pc.trace.Clear();
        EXPECT_EQ(Program(FlashChipTable[0], 0), writtenMeanwhile);
        EXPECT_EQ(CountOf(pc.trace.TaskFile(0x1F0, {3}), "SectorNumber?"), 2);
    }
}

TEST_F(ChunkProgramming, ChunkSumIsTheSixteenBitSumOfTheBytesHandedOver) {
    source.fill(0xFF);
    // The page poll waits for the last source byte, which fill has just made 0xFF.
    channel.dataBytes = {0xFF};
    ASSERT_TRUE(Program(FlashChipTable[0], 0));
    EXPECT_EQ(chunkSum, 0x7F80);
}

std::string ByteWrite(std::uint32_t address, std::uint8_t data) {
    // The text has 127 characters, so with its terminating zero it fills this buffer exactly; a
    // longer pattern needs more room, or snprintf cuts it short. The masks below hold each
    // register to two digits.
    char text[128];
    std::snprintf(text, sizeof text,
                  "SectorCount=95 CylHigh=%02X CylLow=%02X SectorNumber=%02X SectorCount=84 SectorCount=A0 "
                  "SectorCount=81 SectorCount=C2 SectorCount=C1 ",
                  (address >> 8) & 0xFF, address & 0xFF, data);
    return text;
}

TEST_F(ChunkProgramming, ByteProgramSendsTheCommandBeforeEveryByteAndWaitsUntilTheToggleStops) {
    // Makers without a status read of their own poll with the ordinary read.
    const struct {
        std::uint8_t row;
        const char* strobes;
    } cases[] = {
        {4, "SectorCount=81 SectorCount=A0 SectorCount=88 SectorCount=84 SectorCount=90"},
        {6, "SectorCount=81 SectorCount=A0 SectorCount=88"},
        {2, "SectorCount=81 SectorCount=A0 SectorCount=88"},
    };
    // Every byte: one toggle, then the toggle has stopped.
    constexpr std::uint8_t kReads[] = {0x00, 0x40, 0x40};
    for (const auto& c : cases) {
        pc.trace.Clear();
        channel.dataBytes.clear();
        // Two equal reads in a row end the wait. 0x00 and 0x40 differ, 0x40 and 0x40 do not, so a
        // byte takes three reads and the chunk 384.
        for (int i = 0; i < 128; ++i) channel.dataBytes.insert(channel.dataBytes.end(), kReads, kReads + 3);
        ASSERT_TRUE(Program(FlashChipTable[c.row], 0x100)) << int(c.row);
        std::string expected;
        for (std::uint32_t i = 0; i < 128; ++i) {
            expected += ByteWrite(0x5555, 0xAA) + ByteWrite(0x2AAA, 0x55) + ByteWrite(0x5555, 0xA0) +
                        ByteWrite(0x100 + i, source[i]);
            for (std::uint8_t read : kReads) {
                char status[24];
                std::snprintf(status, sizeof status, " SectorNumber?%02X ", read);
                // The status is read at address 0 wherever the byte went, and the address is set
                // up again for each read. The rows differ only in their strobes.
                expected += std::string("SectorCount=95 CylHigh=00 CylLow=00 ") + c.strobes + status;
            }
        }
        expected.pop_back();
        EXPECT_EQ(pc.trace.TaskFile(0x1F0, {2, 3, 4, 5}), expected) << int(c.row);
        std::uint16_t sum = 0;
        for (auto b : source) sum = static_cast<std::uint16_t>(sum + b);
        EXPECT_EQ(chunkSum, sum);
    }
}

TEST_F(ChunkProgramming, AByteProgramThatNeverStopsTogglingFailsAfterItsClockBound) {
    // No two reads in a row agree. Were the list to run out, the channel would answer 0xFF each
    // time, which looks like a toggle that has stopped.
    for (int i = 0; i < 20'000; ++i) channel.dataBytes.push_back(i % 2 == 0 ? 0x00 : 0x40);
    pc.trace.SetRecording(false);
    const std::uint64_t start = pc.machine.NowMicros();
    EXPECT_FALSE(Program(FlashChipTable[6], 0));
    const std::uint64_t took = pc.machine.NowMicros() - start;
    EXPECT_GE(took, 110'000u);  // two ticks' worth of the clock
    EXPECT_LE(took, 110'100u);
    // The first source byte is 3, so 0 shows that a byte is added only once its write has
    // finished.
    EXPECT_EQ(chunkSum, 0) << "the first byte never finished";
    EXPECT_FALSE(channel.dataBytes.empty()) << "the wait ended on the clock, not on the script";
}

TEST_F(ChunkProgramming, AFailingWriteStopsTheChunkWithThePartialSum) {
    channel.status = 0x00;
    EXPECT_FALSE(Program(FlashChipTable[0], 0));
    EXPECT_EQ(chunkSum, 0);
    // The first command write ends after its address phase for 0x5555: no SectorNumber write
    // follows, so neither a command byte nor a data byte is sent.
    EXPECT_EQ(pc.trace.TaskFileWrites(0x1F0), "SectorCount=95 CylHigh=55 CylLow=55");
}

TEST_F(ChunkProgramming, UnknownModeTouchesNothing) {
    auto access = Access();
    // The mode argument decides, not the chip entry: the same row is programmed with its own
    // chip.mode in the tests above.
    EXPECT_FALSE(flash::ProgramChunk(access, FlashChipTable[0], 2, source, 0, chunkSum));
    EXPECT_TRUE(pc.trace.Accesses().empty());
}

TEST_F(ChunkProgramming, VerifyStopsAtTheFirstDifference) {
    // The third byte differs in one bit and the fourth would match again, so a verify that read on
    // would show a further read at 0x83.
    channel.dataBytes = {source[0], source[1], static_cast<std::uint8_t>(source[2] ^ 1), source[3]};
    auto access = Access();
    EXPECT_FALSE(flash::VerifyChunk(access, source, 0x80));
    const std::string writes = pc.trace.TaskFileWrites(0x1F0, {2, 4, 5});
    EXPECT_EQ(writes,
              "SectorCount=95 CylHigh=00 CylLow=80 SectorCount=81 SectorCount=A0 SectorCount=88 "
              "SectorCount=95 CylHigh=00 CylLow=81 SectorCount=81 SectorCount=A0 SectorCount=88 "
              "SectorCount=95 CylHigh=00 CylLow=82 SectorCount=81 SectorCount=A0 SectorCount=88");
}

TEST_F(ChunkProgramming, VerifyOfAMatchingChunkReadsAll128Bytes) {
    channel.dataBytes.assign(source.begin(), source.end());
    auto access = Access();
    EXPECT_TRUE(flash::VerifyChunk(access, source, 0));
    EXPECT_EQ(CountOf(pc.trace.TaskFile(0x1F0, {3}), "SectorNumber?"), 128);
}

}  // namespace
