/*
 * Runs LoadImage on generated images and checks how their bytes are cut into fixed-size blocks,
 * which size texts are refused and how many allocations were made. Each test builds a TestImage,
 * hands its Image() to Load, and judges the returned values or the blocks. The upgrader of the
 * latest Load stays in the fixture, so its blocks can be read until the next Load replaces it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/firmware_upgrader.h"
#include "support/program_run.h"

namespace {

using test::TestImage;

struct Loaded {
    bool result;
    int blocks;
    std::uint8_t blockIndex;
    std::int32_t imageLength;
};

class ImageLoading : public ::testing::Test {
protected:
    Loaded Load(const app::FirmwareImage& image) {
        // Assignment alone would construct the new upgrader while the old one still lives.
        upgrader_.reset();  // the old one takes its tick hook with it
        upgrader_ = std::make_unique<app::FirmwareUpgrader>(pc.platform, image);
        // Counted after construction, so the difference is what LoadImage itself allocates.
        const int before = pc.heap.Allocations();
        const bool result = upgrader_->LoadImage();
        return {result, pc.heap.Allocations() - before, upgrader_->blockIndex, upgrader_->imageLength};
    }
    std::span<const std::uint8_t> Block(int k) const { return {upgrader_->imageBlocks[k], app::kImageBlockBytes}; }

    // Declared before upgrader_, so it is destroyed after the upgrader that was given its
    // platform.
    sim::Pc pc;
    std::unique_ptr<app::FirmwareUpgrader> upgrader_;
};

TEST_F(ImageLoading, BlocksHoldTheImageThenZeros) {
    for (std::size_t length : {57872u, 32768u, 32769u, 1u, 65536u}) {
        TestImage image(length);
        const auto img = image.Image();
        const Loaded loaded = Load(img);
        ASSERT_TRUE(loaded.result) << length;
        // Rounds up: 32768 gives 0 + 1 = 1 block, 32769 gives 1 + 1 = 2.
        const int blocks = static_cast<int>((length - 1) / 32768 + 1);
        EXPECT_EQ(loaded.blocks, blocks) << length;
        EXPECT_EQ(loaded.blockIndex, blocks) << length;
        EXPECT_EQ(loaded.imageLength, static_cast<std::int32_t>(length));
        for (int k = 0; k < blocks; ++k) {
            const std::size_t from = k * 32768u;
            // For 57872 the second block takes 25104 bytes, and its last 7664 must be zero.
            const std::size_t count = std::min<std::size_t>(32768, length - from);
            EXPECT_TRUE(std::equal(image.Bytes().begin() + from, image.Bytes().begin() + from + count, Block(k).begin()))
                << length << " block " << k;
            EXPECT_TRUE(std::all_of(Block(k).begin() + count, Block(k).end(), [](auto b) { return b == 0; }))
                << length << " block " << k;
        }
        for (int k = blocks; k < app::kImageBlockSlots; ++k) EXPECT_EQ(upgrader_->imageBlocks[k], nullptr);
    }
}

TEST_F(ImageLoading, PlaceholderAndLengthsOutsideTheFlashWindowAreNoImage) {
    for (const char* sizeText : {"API_IMAGE_SIZE", "Api", "api", "0", "-5", "65537", "abc", "", "99999999999"}) {
        // Carries 70000 bytes, so "65537" is not refused for want of data.
        TestImage image(sizeText, 70000);
        const auto img = image.Image();
        const Loaded loaded = Load(img);
        EXPECT_FALSE(loaded.result) << sizeText;
        EXPECT_EQ(loaded.blocks, 0) << sizeText;
    }
}

TEST_F(ImageLoading, SizeTextIsReadAsTheCLibraryReadsANumber) {
    TestImage image("  +300 bytes", 300);
    const auto img = image.Image();
    const Loaded loaded = Load(img);
    EXPECT_TRUE(loaded.result);
    EXPECT_EQ(loaded.imageLength, 300);
}

TEST_F(ImageLoading, ALengthBeyondTheCarriedBytesIsNoImage) {
    TestImage image("5000", 4999);
    const auto img = image.Image();
    EXPECT_FALSE(Load(img).result);
}

}  // namespace
