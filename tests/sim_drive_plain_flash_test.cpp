/*
 * Checks PlainFlash, a flash chip model that takes no clock, so its programs and erases show at
 * the next read. Each test starts from contents filled with 0xF0 and sends commands as unlocked
 * three-cycle sequences. Byte programming and page writing are chosen in the constructor and treat
 * old contents differently.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/plain_flash.h"

namespace {

using Programming = sim::PlainFlash::Programming;

void Command(sim::PlainFlash& chip, std::uint8_t command) {
    chip.WriteCycle(0x5555, 0xAA);
    chip.WriteCycle(0x2AAA, 0x55);
    chip.WriteCycle(0x5555, command);
}

// 0xF0 has both set and clear bits, so clearing bits, erasing and leaving a byte alone give
// different results.
std::vector<std::uint8_t> Old() { return std::vector<std::uint8_t>(sim::PlainFlash::kSize, 0xF0); }

TEST(SimPlainFlash, AnswersIdentificationAndGoesBackToTheArray) {
    sim::PlainFlash chip(0xDA, 0xC1, Programming::Page, Old());
    Command(chip, 0x90);
    EXPECT_EQ(chip.ReadCycle(0), 0xDA);
    EXPECT_EQ(chip.ReadCycle(1), 0xC1);
    Command(chip, 0xF0);
    EXPECT_EQ(chip.ReadCycle(0), 0xF0);
}

TEST(SimPlainFlash, ByteProgramOnlyClearsBitsAndEraseSetsThemAll) {
    sim::PlainFlash chip(0xBF, 0xB5, Programming::Byte, Old());
    Command(chip, 0xA0);
    chip.WriteCycle(0x10, 0x3C);
    chip.WriteCycle(0x11, 0x00);  // no program command before it
    // Programming can clear bits but not set them: 0xF0 AND 0x3C gives 0x30.
    EXPECT_EQ(chip.ReadCycle(0x10), 0x30);
    EXPECT_EQ(chip.ReadCycle(0x11), 0xF0);

    Command(chip, 0x80);
    Command(chip, 0x10);
    EXPECT_EQ(chip.Contents(), std::vector<std::uint8_t>(sim::PlainFlash::kSize, 0xFF));
}

TEST(SimPlainFlash, PageWriteReplacesThePageUpToTheNextRead) {
    sim::PlainFlash chip(0xDA, 0xC1, Programming::Page, Old());
    Command(chip, 0xA0);
    chip.WriteCycle(0x100, 0x01);
    chip.WriteCycle(0x17F, 0x7F);
    // This read closes the page 0x100 to 0x17F, so the write after it is dropped.
    EXPECT_EQ(chip.ReadCycle(0x17F), 0x7F);
    chip.WriteCycle(0x101, 0x00);  // the page closed with the read
    EXPECT_EQ(chip.ReadCycle(0x100), 0x01);
    // Not loaded before the page closed, so it reads erased rather than the old 0xF0.
    EXPECT_EQ(chip.ReadCycle(0x101), 0xFF);
    EXPECT_EQ(chip.ReadCycle(0x180), 0xF0);
}

TEST(SimPlainFlash, IgnoresAMisaddressedUnlock) {
    sim::PlainFlash chip(0xBF, 0xB5, Programming::Byte, Old());
    chip.WriteCycle(0x5555, 0xAA);
    chip.WriteCycle(0x2AAB, 0x55);
    chip.WriteCycle(0x5555, 0xA0);
    chip.WriteCycle(0x20, 0x00);
    EXPECT_EQ(chip.ReadCycle(0x20), 0xF0);
}

}  // namespace
