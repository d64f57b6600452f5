/*
 * Checks how a flash chip is recognised from its manufacturer and device codes, on a drive at the
 * second IDE channel. Identify queues the two codes as the next data bytes, calls
 * IdentifyFlashChip and returns its result with the table row and mode. The tests then compare
 * these, the register writes and the text shown on the screen.
 */
#include <gtest/gtest.h>

#include "flash/chip_identification.h"
#include "flash/flash_chip_table.h"
#include "sim/pc.h"
#include "support/flash_mode_test.h"
#include "timing/tick_countdown.h"

namespace {

struct Identified {
    bool result;
    std::uint8_t chipIndex;
    std::uint8_t chipMode;
};

class ChipIdentification : public test::FlashModeTest {
protected:
    ChipIdentification() : FlashModeTest(0x170) {}
    Identified Identify(std::uint8_t manufacturer, std::uint8_t device) {
        // Served in reading order, so the manufacturer code has to come first.
        channel.dataBytes = {manufacturer, device};
        auto access = Access();
        // 0xEE is neither a row nor a mode expected below, so an output left unset would show up.
        Identified out{false, 0xEE, 0xEE};
        out.result = flash::IdentifyFlashChip(access, pc.screen, out.chipIndex, out.chipMode);
        return out;
    }
};

TEST_F(ChipIdentification, BothCodesChooseTheRowAndTheNameShown) {
    // Rows 0 to 7 are the known chips; 8, one past the last, stands for unknown and comes with
    // mode 0. The pair DA/00 has a known manufacturer only, which must not be enough for a match.
    const struct {
        std::uint8_t manufacturer, device;
        bool result;
        std::uint8_t row, mode;
        const char* shown;
    } cases[] = {
        {0xDA, 0xC1, true, 0, 0, "WINBOND(W29EE011P)"}, {0x1F, 0xD5, true, 1, 0, "ATMEL(AT29C010A)"},
        {0xC2, 0x18, true, 2, 1, "MXIC(MX29F001T/B)"},  {0xBF, 0xB5, true, 3, 1, "SST(SST39SF010)"},
        {0x1F, 0x04, true, 4, 1, "ATMEL(AT49F001NT)"},  {0xBF, 0x07, true, 5, 0, "SST(SST29EE010)"},
        {0x37, 0xA1, true, 6, 1, "AMIC(A290011)"},      {0x40, 0x01, true, 7, 1, "Perfect(PDT29C010L)"},
        {0xFF, 0xFF, false, 8, 0, ""},                  {0xDA, 0x00, false, 8, 0, ""},
        {0x12, 0x34, false, 8, 0, ""},
    };
    for (const auto& c : cases) {
        // The screen keeps the text of earlier cases, so only what this call added is compared.
        const std::size_t shownBefore = pc.screen.Transcript().size();
        const Identified got = Identify(c.manufacturer, c.device);
        EXPECT_EQ(got.result, c.result) << int(c.manufacturer) << "/" << int(c.device);
        EXPECT_EQ(got.chipIndex, c.row) << int(c.manufacturer) << "/" << int(c.device);
        EXPECT_EQ(got.chipMode, c.mode) << int(c.manufacturer) << "/" << int(c.device);
        EXPECT_EQ(pc.screen.Transcript().substr(shownBefore), c.result ? std::string("\nFlash Type : ") + c.shown : "");
    }
}

TEST_F(ChipIdentification, ReadsCodesAtZeroAndOneInIdModeThenLeavesItAndNamesTheChip) {
    ASSERT_TRUE(Identify(0xBF, 0xB5).result);
    EXPECT_EQ(pc.trace.TaskFileWrites(0x170, {3, 4, 5}),
              // 0x90 command: three byte writes
              "CylHigh=55 CylLow=55 SectorNumber=AA CylHigh=2A CylLow=AA SectorNumber=55 "
              "CylHigh=55 CylLow=55 SectorNumber=90 "
              // manufacturer at 0, device at 1
              "CylHigh=00 CylLow=00 CylHigh=00 CylLow=01 "
              // 0xF0 command
              "CylHigh=55 CylLow=55 SectorNumber=AA CylHigh=2A CylLow=AA SectorNumber=55 "
              "CylHigh=55 CylLow=55 SectorNumber=F0");
    EXPECT_EQ(pc.screen.Transcript(), "\nFlash Type : SST(SST39SF010)");
    ASSERT_FALSE(pc.screen.Segments().empty());
    EXPECT_EQ(pc.screen.Segments().back().attribute, 0x0F);
}

TEST_F(ChipIdentification, UnknownCodesStillLeaveIdModeAndShowNothing) {
    EXPECT_FALSE(Identify(0xFF, 0xFF).result);
    // The F0 command must go out even when the codes match nothing, or the chip would keep
    // answering reads with its codes instead of its contents.
    EXPECT_NE(pc.trace.TaskFileWrites(0x170, {3}).find("SectorNumber=F0"), std::string::npos);
    EXPECT_EQ(pc.screen.Transcript(), "");
}

TEST_F(ChipIdentification, ADriveThatIsNotReadyFailsAfterTheFirstAddressPhase) {
    // Differs only in bit 0x20 from the 0x70 that the devices in the erase tests answer with. The
    // first address is still written, but no data byte follows it.
    channel.status = 0x50;
    EXPECT_FALSE(Identify(0xBF, 0xB5).result);
    EXPECT_EQ(pc.trace.TaskFileWrites(0x170), "SectorCount=95 CylHigh=55 CylLow=55");
}

}  // namespace
