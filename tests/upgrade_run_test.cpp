// Whole runs on the simulated PC, from the key press to PASS or FAIL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "app/banners.h"
#include "sim/jedec_flash_chip.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

// The 57872 sample bytes fill 452 chunks of 128 and 16 bytes of another, so programming ends at
// 453 * 128 = 57984, with 112 padding bytes after the image.
constexpr std::uint32_t kSampleEnd = 453 * 128;

// The traits and options are captured by copy, so the factory can be called after both arguments
// are gone.
sim::ChipFactory Chip(const sim::ChipTraits& traits, sim::ChipOptions options = {}) {
    return [traits, options](sim::Machine& machine) -> std::unique_ptr<sim::FlashChip> {
        return sim::MakeChip(traits, machine, options);
    };
}

// The lookup result is dereferenced untested, so the name must be one that FindChipTraits knows.
const sim::ChipTraits& Traits(std::string_view name) { return *sim::FindChipTraits(name); }

// Keeps the simulated PC, the image and its size text together for one run, so that a test can
// inspect screen, chip and drive afterwards.
class UpgradeRun {
public:
    explicit UpgradeRun(sim::ChipFactory chip, std::vector<std::uint8_t> image = tools::SampleImage())
        : pc(sim::DefaultPcSetup(std::move(chip))),
          bytes(std::move(image)),
          sizeText(std::to_string(bytes.size())) {
        pc.trace.SetRecording(false);  // millions of accesses; the drive keeps its own record
    }

    test::ProgramRun Run(std::vector<std::string> words = {"73KV"}) {
        return test::RunProgramOn(pc, app::FirmwareImage{sizeText.c_str(), bytes}, std::move(words));
    }
    sim::JedecFlashChip& FlashChip() { return pc.ChipAs<sim::JedecFlashChip>(sim::kDefaultDrivePosition); }
    // Copies the half-open range from..to, so equal bounds give an empty vector; to must not
    // exceed the chip's size.
    std::vector<std::uint8_t> Flash(std::uint32_t from, std::uint32_t to) {
        const auto& contents = FlashChip().Contents();
        return {contents.begin() + from, contents.begin() + to};
    }
    const std::string& Text() const { return pc.screen.Transcript(); }
    bool Shows(std::string_view text) const { return Text().find(text) != std::string::npos; }

    sim::Pc pc;
    std::vector<std::uint8_t> bytes;
    std::string sizeText;
};

using test::ChecksumLine;

// "\nElasped time spent : %2u sec\n": the seconds right-aligned in two
// characters at least.
bool ShowsElapsedLine(const std::string& text) {
    const std::string head = "\nElasped time spent : ";
    const auto at = text.find(head);
    if (at == std::string::npos) return false;
    const auto from = at + head.size();
    const auto end = text.find(" sec\n", from);
    if (end == std::string::npos) return false;
    const std::string seconds = text.substr(from, end - from);
    const auto digits = [](std::string_view s) {
        // all_of holds for an empty range, hence the separate test for emptiness.
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // " 7", "12" and "123" pass; "7" is too short, and " 12" is padded although it already fills
    // two characters.
    return seconds.size() >= 2 && (seconds[0] == ' ' ? seconds.size() == 2 && digits(seconds.substr(1)) : digits(seconds));
}

// What every finished run leaves, pass or fail: the drive sent the leave
// command last, the vector back, nothing left on the heap, no protocol fault.
void ExpectCleanEnd(UpgradeRun& run) {
    EXPECT_EQ(run.pc.CommandsTo(sim::kDefaultDrivePosition).back(), sim::TargetDrive::kLeaveFlashMode);
    EXPECT_EQ(run.pc.Drive(sim::kDefaultDrivePosition).LeaveCommands(), 1);
    EXPECT_FALSE(run.pc.Drive(sim::kDefaultDrivePosition).InFlashMode());
    EXPECT_EQ(run.pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
    EXPECT_EQ(run.pc.heap.LiveBlocks(), 0u);
    // The streamed front() is evaluated only when the expectation fails, that is, when the list
    // has an entry.
    EXPECT_TRUE(run.pc.ProtocolFaults().empty()) << run.pc.ProtocolFaults().front();
}

// Pairs a chip with a flag that selects the run with /F and its large banners.
class EveryChip : public ::testing::TestWithParam<std::tuple<sim::ChipTraits, bool>> {};

TEST_P(EveryChip, SampleImageRunsToPass) {
    const auto& [traits, large] = GetParam();
    UpgradeRun run(Chip(traits, {.contents = sim::InitialContents::OldFirmware}));
    const auto result = large ? run.Run({"73KV", "/F"}) : run.Run();
    ASSERT_EQ(result.status, 0) << run.Text();
    EXPECT_FALSE(result.exitedFromInside);

    EXPECT_EQ(run.Flash(0, tools::kSampleImageLength), run.bytes);
    // The rest of the last chunk must read 0, not what the chip held before the run.
    EXPECT_EQ(run.Flash(tools::kSampleImageLength, kSampleEnd), std::vector<std::uint8_t>(kSampleEnd - 57872, 0));
    EXPECT_TRUE(run.Shows("\nFlash Type : "));
    EXPECT_TRUE(run.Shows("\nErasing.....\rUpdating.....00%\rUpdating..... 0%"));
    EXPECT_TRUE(run.Shows("\rUpdating.....99%\rUpdating.....100%" + ChecksumLine(run.bytes) +
                          "\nNew firmware upgrade successfully.\nElasped time spent : "));
    EXPECT_TRUE(ShowsElapsedLine(run.Text())) << run.Text();
    std::string pass;
    if (large) {
        // The large banner is stored as separate lines, joined here to be compared as one ending.
        for (std::string_view line : app::kLargePass) pass += line;
    } else {
        pass = app::kShortPass;
    }
    EXPECT_EQ(run.Text().substr(run.Text().size() - pass.size()), pass);
    EXPECT_EQ(run.pc.screen.Attribute(), 0x07);
    EXPECT_TRUE(run.FlashChip().IgnoredWrites().empty());
    ExpectCleanEnd(run);
}

// The empty first argument leaves the test names without an instantiation prefix.
INSTANTIATE_TEST_SUITE_P(, EveryChip, ::testing::Combine(::testing::ValuesIn(sim::kSimChips), ::testing::Bool()),
                         [](const auto& info) {
                             std::string name(std::get<0>(info.param).name);
                             // Test names may hold only letters, digits and underscores, so a
                             // slash in a chip name has to go.
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name + (std::get<1>(info.param) ? "_LargeBanners" : "");
                         });

TEST(UpgradeRun, ScreenShowsEachStepInItsColour) {
    UpgradeRun run(Chip(Traits("SST39SF010")));
    ASSERT_EQ(run.Run().status, 0);
    const auto& segments = run.pc.screen.Segments();
    // Gives the attribute of the first segment that contains the whole text; a text split over two
    // segments is not found. The -1 for that equals no expected attribute.
    const auto colourOf = [&](std::string_view text) {
        for (const auto& s : segments) {
            if (s.text.find(text) != std::string::npos) return static_cast<int>(s.attribute);
        }
        return -1;
    };
    // PC text attributes on black: 0x0F is bright white, 0x0B light cyan, 0x0A light green.
    EXPECT_EQ(colourOf("Flash Type : SST(SST39SF010)"), 0x0F);
    EXPECT_EQ(colourOf("Erasing....."), 0x0F);
    EXPECT_EQ(colourOf("Firmware check sum"), 0x0B);
    EXPECT_EQ(colourOf("New firmware upgrade successfully."), 0x0A);
    EXPECT_EQ(colourOf("Elasped time spent"), 0x0B);
    EXPECT_EQ(colourOf("P A S S !"), 0x0A);
}

// The largest figure of the progress lines led by `head`.
int MostShown(const std::string& text, const std::string& head) {
    // Stays -1 when no progress line is found, which differs from a shown 0.
    int most = -1;
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        // atoi skips the padding space and stops at the percent sign, so " 7%" gives 7 and "00%"
        // gives 0.
        most = std::max(most, std::atoi(text.c_str() + at + head.size()));
    }
    return most;
}

TEST(UpgradeRun, ImageOfOneBlockAndImagesEndingMidChunk) {
    // One full 32768-byte block, then two lengths that end inside a chunk.
    for (std::size_t length : {32768u, 1000u, 1u}) {
        test::TestImage image(length, 3);
        UpgradeRun run(Chip(Traits("W29EE011P")), image.Bytes());
        ASSERT_EQ(run.Run().status, 0) << length;
        // Rounds up to whole 128-byte chunks: 1000 gives 1127 / 128 = 8 chunks, so 1024; 1 gives
        // 128; 32768 stays as it is.
        const std::uint32_t end = (length + 127) / 128 * 128;
        EXPECT_EQ(run.Flash(0, static_cast<std::uint32_t>(length)), image.Bytes());
        EXPECT_EQ(run.Flash(static_cast<std::uint32_t>(length), end), std::vector<std::uint8_t>(end - length, 0));
        // The last chunk of an image ending mid-chunk ends past its length;
        // the figure stops at 100.
        EXPECT_TRUE(run.Shows("\rUpdating.....100%" + ChecksumLine(image.Bytes())));
        EXPECT_EQ(MostShown(run.Text(), "\rUpdating....."), 100) << length;
        // One page write for each chunk: 256, 8 and 1 for the three lengths.
        EXPECT_EQ(run.FlashChip().Counts().pageWrites, end / 128);
    }
}

}  // namespace
