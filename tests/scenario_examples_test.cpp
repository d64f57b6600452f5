// The shipped examples whose screen alone cannot show what they are for:
// run in the test's own process, their chips tell.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/scenario_reader.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

struct ExampleRun {
    explicit ExampleRun(const char* name) : read(sim::ReadScenarioFile(std::string(EXAMPLES_DIR "/") + name)) {}

    // As the tests run every example: as fast as the host can.
    sim::PcSetup Setup() const {
        sim::PcSetup setup = read.scenario->setup;
        setup.machine.pacedToRealTime = false;
        return setup;
    }
    test::ProgramRun Run(sim::Pc& pc) {
        pc.trace.SetRecording(false);
        return test::RunProgramOn(pc, app::FirmwareImage{sizeText.c_str(), image}, {"73KV"});
    }

    sim::ScenarioRead read;
    std::vector<std::uint8_t> image = tools::SampleImage();
    std::string sizeText = std::to_string(image.size());
};

// A chip dump after an upgrade: the image, the zero fill of its last
// chunk, then erased bytes to the end of the chip, the half above the flash
// window too, which held old firmware that no backup keeps.
TEST(ShippedExample, TheDemoUpgradeErasesTheWholeChip) {
    ExampleRun example("default.toml");
    ASSERT_TRUE(example.read.scenario) << example.read.error.Describe();
    sim::Pc pc(example.Setup());
    auto& chip = pc.ChipAs<sim::JedecFlashChip>(2);
    const std::string upper(chip.Contents().begin() + sim::kFlashWindowBytes,
                            chip.Contents().begin() + sim::kFlashWindowBytes + 38);
    EXPECT_EQ(upper, "OLD FIRMWARE ABOVE THE 64 KIB WINDOW. ");

    EXPECT_EQ(example.Run(pc).status, 0) << pc.screen.Transcript();
    const auto& contents = chip.Contents();
    const std::size_t imageEnd = example.image.size();
    const std::size_t chunksEnd = (imageEnd + 127) / 128 * 128;
    EXPECT_TRUE(std::equal(example.image.begin(), example.image.end(), contents.begin()));
    EXPECT_TRUE(std::all_of(contents.begin() + imageEnd, contents.begin() + chunksEnd, [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(contents.begin() + chunksEnd, contents.end(), [](auto b) { return b == 0xFF; }));
    // The figure docs/simulated-pc.md gives for drops_out_after.
    EXPECT_EQ(pc.Drive(2).AddressPhases(), 800864u);
}

TEST(ShippedExample, VerifyFailsTwiceProgramsOneChunkThreeTimes) {
    ExampleRun example("verify-fails-twice.toml");
    ASSERT_TRUE(example.read.scenario) << example.read.error.Describe();
    sim::Pc pc(example.Setup());
    EXPECT_EQ(example.Run(pc).status, 0) << pc.screen.Transcript();
    auto& chip = pc.ChipAs<sim::JedecFlashChip>(2);
    EXPECT_EQ(chip.Counts().bytePrograms, (453u + 2u) * 128u);
    EXPECT_TRUE(std::equal(example.image.begin(), example.image.end(), chip.Contents().begin()));
}

TEST(ShippedExample, DriveStopsAnsweringHalfWay) {
    ExampleRun example("drive-stops-answering.toml");
    ASSERT_TRUE(example.read.scenario) << example.read.error.Describe();
    sim::Pc pc(example.Setup());
    EXPECT_EQ(example.Run(pc).status, 247);
    auto& chip = pc.ChipAs<sim::JedecFlashChip>(2);
    const auto& contents = chip.Contents();
    const auto firstWrong = std::mismatch(example.image.begin(), example.image.end(), contents.begin()).first;
    const auto written = firstWrong - example.image.begin();
    EXPECT_GT(written, 57872 / 4);
    EXPECT_LT(written, 57872 * 3 / 4);
}

}  // namespace
