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
        const std::uint8_t middle = col == 0 || col == 44 ? 15 : 14;
        EXPECT_EQ(screen.At(1, col).attribute, Attr(middle, platform::Background::Blue)) << col;
    }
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
        app::FirmwareUpgrader upgrader(pc.platform, img);
        upgrader.ParseCommandLine(static_cast<std::int16_t>(c.words.size()), c.words);
        EXPECT_EQ(upgrader.largeBanners, c.large) << c.words.size();
    }
}

}  // namespace
