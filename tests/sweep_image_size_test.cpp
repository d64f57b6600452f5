// Images of the sizes at the edges of a chunk, a block and the flash window,
// as the build carries them (the bytes and their size text).
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <ostream>
#include <string>

#include "sim/plain_flash.h"
#include "support/program_run.h"

namespace {

struct ImageSizeCase {
    std::size_t bytes;
    int status;
};
void PrintTo(const ImageSizeCase& c, std::ostream* out) { *out << c.bytes << " bytes"; }

class ImageSizes : public ::testing::TestWithParam<ImageSizeCase> {};

TEST_P(ImageSizes, WrittenWholeChunksPaddedWithZerosOrRefused) {
    const ImageSizeCase& c = GetParam();
    sim::Pc pc(sim::DefaultPcSetup(sim::PlainFlashChip(0xBF, 0xB5, sim::PlainFlash::Programming::Byte)));
    pc.trace.SetRecording(false);
    const test::TestImage image(c.bytes, 7);
    const test::ProgramRun run = test::RunProgramOn(pc, image.Image(), {"73KV"});
    ASSERT_EQ(run.status, c.status);
    const auto& chip = pc.ChipAs<sim::PlainFlash>(sim::kDefaultDrivePosition).Contents();
    if (c.status != 0) {
        EXPECT_NE(pc.screen.Transcript().find("\n\n>>>ERR:fail to upgrade memory buffer!\n"), std::string::npos);
        EXPECT_TRUE(pc.CommandsTo(sim::kDefaultDrivePosition).empty()) << "a drive was reached without an image";
        EXPECT_EQ(std::count(chip.begin(), chip.end(), 0xFF), static_cast<long>(chip.size()));
        return;
    }
    const std::size_t padded = (c.bytes + 127) / 128 * 128;
    EXPECT_TRUE(std::equal(image.Bytes().begin(), image.Bytes().end(), chip.begin()));
    EXPECT_TRUE(std::all_of(chip.begin() + static_cast<long>(c.bytes), chip.begin() + static_cast<long>(padded),
                            [](std::uint8_t b) { return b == 0x00; }));
    EXPECT_TRUE(std::all_of(chip.begin() + static_cast<long>(padded), chip.end(), [](std::uint8_t b) { return b == 0xFF; }));
    const unsigned sum = std::accumulate(image.Bytes().begin(), image.Bytes().end(), 0u) & 0xFFFF;
    char line[40];
    std::snprintf(line, sizeof line, "\nFirmware check sum : %04X", sum);
    EXPECT_NE(pc.screen.Transcript().find(line), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Sweep, ImageSizes,
                         ::testing::Values(ImageSizeCase{0, 242}, ImageSizeCase{1, 0}, ImageSizeCase{128, 0},
                                           ImageSizeCase{129, 0}, ImageSizeCase{32768, 0}, ImageSizeCase{32769, 0},
                                           ImageSizeCase{65536, 0}, ImageSizeCase{65537, 242}),
                         [](const auto& info) { return std::to_string(info.param.bytes) + "_bytes"; });

}  // namespace
