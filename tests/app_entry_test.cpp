/*
 * Checks the outer layer of the program: which program names it accepts, how the title frame
 * looks, how the command line picks the banner size and how the closing time line is formatted.
 * Whole runs go through a simulated PC, whose output, port trace, screen, heap and tick vector are
 * compared afterwards, while the smaller checks call a single function directly. The timing test
 * swaps just the clock of that PC, so the elapsed time is known beforehand.
 */
#include <gtest/gtest.h>

#include "app/entry.h"
#include "app/firmware_upgrader.h"
#include "support/program_run.h"

namespace {

using test::RunProgramOn;
using test::TestImage;

constexpr std::uint8_t Attr(std::uint8_t color, platform::Background bg = platform::Background::Black) {
    return sim::ScreenModel::MakeAttribute(color, bg);
}

// Directories do not count, so C:\73KV\FLASH.EXE is refused although 73KV is in its path. One
// extension may follow the name, but a second one, as in 73KV.EXE.BAK, is refused.
TEST(ProgramName, BaseNameMustBe73kvInAnyCaseWithAnyDirectoryAndExtension) {
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"73KV", true},         {"73kv.exe", true},    {"C:\\TOOLS\\73KV.EXE", true}, {"/usr/sbin/73Kv", true},
        {"./73KV.bin", true},   {"73KV1.EXE", false},  {"X73KV.EXE", false},          {"73K.EXE", false},
        {"73KV.EXE.BAK", false}, {"", false},          {"C:\\73KV\\FLASH.EXE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(app::ProgramNameAccepted(c.path), c.accepted) << c.path;
}

TEST(Entry, WrongNameStopsBeforeTouchingScreenPortsOrVector) {
    // Both runs share this PC, which is why the expected output holds the message twice and the
    // checks for no activity cover both names.
    sim::Pc pc;
    TestImage image(1000);
    for (const char* name : {"73KV1.EXE", "X73KV.EXE"}) {
        const auto run = RunProgramOn(pc, image.Image(), {name});
        EXPECT_EQ(run.status, app::kExitFileName);
        EXPECT_FALSE(run.exitedFromInside);
    }
    EXPECT_EQ(pc.process.Stdout(), "\nError FileName!!!\n\nError FileName!!!\n");
    EXPECT_TRUE(pc.trace.Accesses().empty());
    EXPECT_FALSE(pc.screen.TextModeSet());
    EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
    EXPECT_EQ(pc.heap.Allocations(), 0);
}

TEST(Entry, TitleFrameIsYellowOnBlueBetweenWhiteBars) {
    sim::ScreenModel screen;
    screen.SetTextMode();
    app::ShowTitle(screen);
    EXPECT_EQ(screen.Row(0), "#~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~#");
    EXPECT_EQ(screen.Row(1), "|   CDROM Firmware Upgrade Program (V1.30)  |");
    EXPECT_EQ(screen.Row(2), "#-------------------------------------------#");
    for (int col = 0; col < 45; ++col) {
        EXPECT_EQ(screen.At(0, col).attribute, Attr(15, platform::Background::Blue));
        EXPECT_EQ(screen.At(2, col).attribute, Attr(15, platform::Background::Blue));
        // Columns 0 and 44 of the 45 are the side bars, in colour 15 like the rows above and
        // below; the text between them is 14.
        const std::uint8_t middle = col == 0 || col == 44 ? 15 : 14;
        EXPECT_EQ(screen.At(1, col).attribute, Attr(middle, platform::Background::Blue)) << col;
    }
    // The row under the frame must be plain 7 on black, so the title's colours do not leak into
    // later output.
    EXPECT_EQ(screen.At(3, 0).attribute, Attr(7));
}

TEST(CommandLine, OnlyASingleSlashFTurnsOnTheLargeBanners) {
    const struct {
        std::vector<std::string_view> words;
        bool large;
    } cases[] = {
        {{"73KV"}, false},        {{"73KV", "/F"}, true},   {{"73KV", "/f"}, true},
        {{"73KV", "/F", "/F"}, false}, {{"73KV", "/FX"}, false}, {{"73KV", "-F"}, false},
        {{"73KV", "F"}, false},   {{}, false},
    };
    for (const auto& c : cases) {
        sim::Pc pc;
        TestImage image(128);
        const auto img = image.Image();
        // A new upgrader for each case, so a flag set by one command line cannot show up in the
        // next.
        app::FirmwareUpgrader upgrader(pc.platform, img);
        upgrader.ParseCommandLine(static_cast<std::int16_t>(c.words.size()), c.words);
        EXPECT_EQ(upgrader.largeBanners, c.large) << c.words.size();
    }
}

}  // namespace

namespace {

// The clock the entry reads for the elapsed time: the start, then the end
// the test asks for; the machine's own clock for everything else.
class StopwatchClock final : public platform::Clock {
public:
    StopwatchClock(platform::Clock& inner, std::uint32_t elapsedHundredths)
        : inner_(inner), elapsed_(elapsedHundredths) {}
    // With 799 asked for, the first read gives 1000 and later ones 1799: 7.99 seconds, which must
    // print as " 7" and not as 8.
    std::uint32_t NowHundredths() override { return reads_++ == 0 ? 1000 : 1000 + elapsed_; }
    void WaitMs(std::uint32_t ms) override { inner_.WaitMs(ms); }
    std::uint64_t NowMicros() override { return inner_.NowMicros(); }

private:
    platform::Clock& inner_;
    std::uint32_t elapsed_;
    // Counts reads over the object's whole life, so a timed run needs a clock of its own.
    int reads_ = 0;
};

TEST(Entry, TheElapsedTimeIsTruncatedToWholeSecondsInAtLeastTwoCharacters) {
    const struct {
        std::uint32_t hundredths;
        const char* line;
    } cases[] = {{799, "\nElasped time spent :  7 sec\n"}, {12'500, "\nElasped time spent : 125 sec\n"}};
    for (const auto& c : cases) {
        sim::Pc pc(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, sim::device::TargetDrive()));
        StopwatchClock clock(pc.machine, c.hundredths);
        platform::Platform timed{pc.trace, pc.screen, pc.keyboard, clock, pc.machine, pc.process, pc.heap, pc.files};
        TestImage image(1024);
        std::vector<std::string_view> args = {"73KV"};
        ASSERT_EQ(app::RunProgram(timed, image.Image(), args), app::kExitPass);
        EXPECT_NE(pc.screen.Transcript().find(c.line), std::string::npos) << pc.screen.Transcript();
    }
}

}  // namespace
