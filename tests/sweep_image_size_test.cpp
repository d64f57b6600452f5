// Images of the sizes at the edges of a chunk, a block and the flash window,
// as the build carries them (the bytes and their size text) and as a file
// given with --image.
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
void PrintTo(const ImageSizeCase& c, std::ostream* out) {
    *out << c.bytes << " bytes";
}

class ImageSizes : public ::testing::TestWithParam<ImageSizeCase> {};

// The chip after a run that wrote these bytes: the image, zeros to the end
// of its last chunk, erased beyond; and the run's checksum line.
void ExpectWritten(sim::Pc& pc, const std::vector<std::uint8_t>& bytes) {
    const auto& chip = pc.ChipAs<sim::PlainFlash>(sim::kDefaultDrivePosition).Contents();
    const std::size_t padded = (bytes.size() + 127) / 128 * 128;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip.begin()));
    EXPECT_TRUE(std::all_of(chip.begin() + static_cast<long>(bytes.size()), chip.begin() + static_cast<long>(padded),
                            [](std::uint8_t b) { return b == 0x00; }));
    EXPECT_TRUE(
        std::all_of(chip.begin() + static_cast<long>(padded), chip.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_NE(pc.screen.Transcript().find(test::ChecksumLine(bytes)), std::string::npos);
}

void ExpectRefusedBeforeAnyDrive(sim::Pc& pc, std::string_view message) {
    EXPECT_NE(pc.screen.Transcript().find("\n\n>>>ERR:" + std::string(message) + "\n"), std::string::npos)
        << pc.screen.Transcript();
    EXPECT_TRUE(pc.CommandsTo(sim::kDefaultDrivePosition).empty()) << "a drive was reached without an image";
    const auto& chip = pc.ChipAs<sim::PlainFlash>(sim::kDefaultDrivePosition).Contents();
    EXPECT_EQ(std::count(chip.begin(), chip.end(), 0xFF), static_cast<long>(chip.size()));
}

sim::PcSetup WithErasedChip() {
    return sim::DefaultPcSetup(sim::PlainFlashChip(0xBF, 0xB5, sim::PlainFlash::Programming::Byte));
}

TEST_P(ImageSizes, CarriedImagesAreWrittenInWholeChunksOrRefused) {
    const ImageSizeCase& c = GetParam();
    sim::Pc pc(WithErasedChip());
    pc.trace.SetRecording(false);
    const test::TestImage image(c.bytes, 7);
    ASSERT_EQ(test::RunProgramOn(pc, image.Image(), {"73KV"}).status, c.status);
    if (c.status == 0) {
        ExpectWritten(pc, image.Bytes());
    } else {
        ExpectRefusedBeforeAnyDrive(pc, "fail to upgrade memory buffer!");
    }
}

TEST_P(ImageSizes, ImageFilesAreWrittenInWholeChunksOrRefused) {
    const ImageSizeCase& c = GetParam();
    sim::Pc pc(WithErasedChip());
    pc.trace.SetRecording(false);
    const test::TestImage file(c.bytes, 9);
    pc.files.files["image.bin"] = file.Bytes();
    const test::TestImage carried(1000, 3);
    // A file outside 1 to 65536 bytes is a format mismatch (code 6).
    const int status = c.status == 0 ? 0 : 249;
    ASSERT_EQ(test::RunProgramOn(pc, carried.Image(), {"73KV", "--image", "image.bin"}).status, status);
    if (status == 0) {
        ExpectWritten(pc, file.Bytes());
    } else {
        ExpectRefusedBeforeAnyDrive(pc, "input file format mismatched!");
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, ImageSizes,
                         ::testing::Values(ImageSizeCase{0, 242}, ImageSizeCase{1, 0}, ImageSizeCase{128, 0},
                                           ImageSizeCase{129, 0}, ImageSizeCase{32768, 0}, ImageSizeCase{32769, 0},
                                           ImageSizeCase{65536, 0}, ImageSizeCase{65537, 242}),
                         [](const auto& info) { return std::to_string(info.param.bytes) + "_bytes"; });

}  // namespace
