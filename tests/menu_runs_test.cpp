// The stick's menu around its runs of 73KV: the start's notice, the keys
// after a run, leaving the PC, the runs' names, traces and room.
#include <gtest/gtest.h>

#include <algorithm>

#include "stick/menu/room.h"
#include "tests/support/menu_world.h"

namespace {

using menutest::MenuWorld;

constexpr char kFlashArgs[] = "--image 73KV/Firmware.bin --backup 73KV/BACKUP/";
const std::string kStem = std::string(menutest::kStamp) + "-73C0FFEE";

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The stick in, Esc at the flash that starts by itself: the menu.
void AtMenu(MenuWorld& world, MenuWorld::Stick stick = {}) {
    world.Put(stick);
    world.Type("\x1b", 100);
    world.Then(300, [] {});
}

TEST(MenuRuns, TheStartsFlashRunsByItselfWithItsNames) {
    MenuWorld world;
    world.Put({});
    world.Then(5000, [] {});
    world.RunMenu();
    ASSERT_EQ(world.RunArgs().size(), 1u) << world.Screen();
    EXPECT_EQ(world.RunArgs()[0], "73KV --image 73KV/Firmware.bin --backup 73KV/BACKUP/" + kStem +
                                      ".BIN --log 73KV/LOG.JSONL --trace 73KV/TRACE/" + kStem +
                                      ".TRC --trace-budget 4096 --stick 73C0-FFEE");
    // It passed: its trace is kept where the screen says.
    EXPECT_NE(world.Screen().find("Started 2026-01-31 14:25:03 UTC; its trace: 73KV/TRACE/PASSED/" + kStem + ".TRC"),
              std::string::npos);
}

TEST(MenuRuns, EscOrCtrlCAtTheNoticeRunNothingAndEnterRunsAtOnce) {
    for (const char* key : {"\x1b", "ctrl-c", "\r"}) {
        MenuWorld world;
        world.Put({});
        if (std::string(key) == "ctrl-c") {
            world.Then(200, [&] { world.requests.stop = true; });
        } else {
            world.Type(key, 200);
        }
        world.Then(200, [] {});
        world.RunMenu();
        EXPECT_EQ(world.RunArgs().size(), std::string(key) == "\r" ? 1u : 0u) << key;
        EXPECT_LT(world.clock.nowUs, 1'000'000u) << key;
        EXPECT_NE(world.Screen().find("B: reboot"), std::string::npos) << key;
    }
}

// The notice's three seconds are the clock's, whatever keys come in them;
// P and B leave the PC there as they do on every screen.
TEST(MenuRuns, TheNoticeKeepsItsSecondsAndPOrBLeavesThePc) {
    MenuWorld world;
    world.Put({});
    std::uint64_t startedUs = 0;
    world.runs.next.push_back({0, [&] { startedUs = world.clock.nowUs; }});
    world.Type("xx\x01x", 100);
    world.Then(5000, [] {});
    world.RunMenu();
    ASSERT_EQ(world.RunArgs().size(), 1u);
    EXPECT_GE(startedUs, 3'000'000u);

    for (const char* key : {"p", "b"}) {
        MenuWorld leaving;
        leaving.Put({});
        leaving.Type(key, 500);
        leaving.Then(5000, [] {});
        leaving.RunMenu();
        EXPECT_TRUE(leaving.RunArgs().empty()) << key;
        EXPECT_TRUE(leaving.Called(*key == 'p' ? "poweroff" : "reboot")) << key;
    }
}

// Keys typed while 73KV ran reach neither the menu nor a second run,
// whatever the run ended with.
TEST(MenuRuns, KeysTypedDuringARunAreDropped) {
    for (int status : {247, 0, 241, 137}) {
        MenuWorld world;
        AtMenu(world);
        world.runs.next.push_back({status, [&] { world.keys.typedAhead = {'p', 'p', '\r', 'v', 'b', 'b'}; }});
        world.Type("\r", 100);
        world.Then(2000, [] {});
        world.RunMenu();
        EXPECT_EQ(world.RunArgs().size(), 1u) << status;
        EXPECT_FALSE(world.Called("poweroff") || world.Called("reboot")) << status;
    }
}

// Whether P and B are asked for twice after a flash that ended with status.
TEST(MenuRuns, PAndBAskTwiceOnlyAfterAFlashThatMayHaveChangedTheDrive) {
    struct Case {
        int status;
        bool twice;
    };
    for (const Case& c : {Case{246, true}, Case{247, true}, Case{245, true}, Case{137, true}, Case{255, true},
                          Case{2, false}, Case{241, false}, Case{243, false}, Case{254, false}, Case{253, false},
                          Case{0, false}}) {
        for (const char* key : {"p", "B"}) {
            MenuWorld world;
            AtMenu(world);
            world.runs.next.push_back({c.status, {}});
            world.Type("\r", 100);
            world.Type(key, 300);
            world.Then(300, [] {});
            world.RunMenu();
            const bool left = world.Called("poweroff") || world.Called("reboot");
            EXPECT_EQ(left, !c.twice) << c.status << " " << key;
            EXPECT_EQ(world.Screen().find("press " + std::string(1, static_cast<char>(std::toupper(*key))) +
                                          " again") != std::string::npos,
                      c.twice)
                << c.status << " " << key;
        }
    }
}

TEST(MenuRuns, TheSecondPOrBLeavesAndAnotherKeyBetweenAsksAgain) {
    MenuWorld world;
    AtMenu(world);
    world.runs.next.push_back({246, {}});
    world.Type("\r", 100);
    world.Type("pbxbp", 300);
    world.Type("p", 300);
    world.Then(300, [] {});
    world.RunMenu();
    EXPECT_EQ(Count(world.Screen(), "again to"), 4);
    ASSERT_FALSE(world.calls.empty());
    EXPECT_EQ(world.calls.back(), "poweroff");
    EXPECT_FALSE(world.Called("reboot"));
}

// The screens that look for the stick wait in slices: the second P counts
// however long after the first it comes.
TEST(MenuRuns, TheSecondPCountsWhileTheStickIsLookedFor) {
    MenuWorld world;
    AtMenu(world);
    world.runs.next.push_back({246, [&] { world.Pull(); }});
    world.Type("\r", 100);
    world.Type("p", 300);
    world.Type("p", 1500);
    world.Then(300, [] {});
    world.RunMenu();
    EXPECT_NE(world.Screen().find("was not found: nothing is run"), std::string::npos) << world.Screen();
    EXPECT_EQ(Count(world.Screen(), "again to power off"), 1);
    EXPECT_TRUE(world.Called("poweroff"));
}

// The menu dies (killed, or crashed) and init starts it again: the new one
// asks twice as the old one would have, and takes a flash the old one left
// running, whatever it ends with, as one that did not pass.
TEST(MenuRuns, AMenuStartedAgainAsksTwiceAsTheOneBeforeWould) {
    struct Killed {};
    struct Case {
        const char* before;  // the earlier menu's keys at its menu
        std::vector<int> statuses;  // of its runs; none: it dies during its last
        bool twice;
    };
    for (const Case& c : {Case{"\r", {247}, true}, Case{"\r\r", {247, 0}, false}, Case{"\rv", {246, 0}, false},
                          Case{"\r", {}, true}, Case{"\r\r", {0}, true}, Case{"\rr", {246}, true},
                          Case{"r", {}, false}}) {
        std::string name = c.before;
        std::replace(name.begin(), name.end(), '\r', 'F');
        for (int status : c.statuses) name += " " + std::to_string(status);
        MenuWorld world;
        AtMenu(world);
        for (int status : c.statuses) world.runs.next.push_back({status, {}});
        const bool dies = c.statuses.size() < std::string(c.before).size();
        if (dies) world.runs.next.push_back({0, [] { throw Killed{}; }});
        world.Type(c.before, 100);
        world.Then(300, [] {});
        EXPECT_EQ([&] {
            try {
                world.RunMenu();
            } catch (const Killed&) {
                return true;
            }
            return false;
        }(), dies) << name;

        // The run it left ends two seconds into the new menu's wait; then
        // P, long past the moment a first menu would have started to flash
        // by itself: a menu started again starts nothing unasked.
        bool busy = dies;
        world.runs.busy = [&] { return busy; };
        if (dies) world.Then(2000, [&] { busy = false; });
        world.Type("p", 6000);
        world.Then(300, [] {});
        const std::size_t runs = world.RunArgs().size();
        world.RunMenu();
        EXPECT_EQ(world.RunArgs().size(), runs) << name;
        EXPECT_EQ(world.Called("poweroff"), !c.twice) << name << world.Screen();
        EXPECT_EQ(world.Screen().find("press P again") != std::string::npos, c.twice) << name;
    }
}

TEST(MenuRuns, ReadAndVerifyNeverMakeTheDriveUnflashed) {
    MenuWorld world;
    AtMenu(world);
    world.runs.next.push_back({246, {}});
    world.Type("r", 100);
    world.Type("p", 300);
    world.Then(300, [] {});
    world.RunMenu();
    EXPECT_TRUE(world.Called("poweroff"));
}

// No sequence, however slow or cut short, reboots or powers off.
TEST(MenuRuns, NoEscapeSequenceLeavesThePc) {
    struct Case {
        std::string bytes;
        std::uint32_t gapMs;
    };
    for (const Case& c : {Case{"\x1b[B", 150}, Case{"\x1b[P", 400}, Case{"\x1b[[B", 120}, Case{"\x1bOP", 300},
                          Case{"\x1b[", 10}, Case{"\x1b[1;5P", 200}, Case{"\x1b" "b", 10},
                          Case{"\x1b[\x1b[B", 1}, Case{"\x1bO\x1b[B", 1}}) {
        MenuWorld world;
        AtMenu(world);
        world.Type(c.bytes, c.gapMs);
        world.Type("h", 1200);
        world.Then(300, [] {});
        world.RunMenu();
        EXPECT_FALSE(world.Called("poweroff") || world.Called("reboot")) << c.bytes.substr(1) << " " << c.gapMs;
        EXPECT_TRUE(world.Called("73KV --history")) << c.bytes.substr(1);
        EXPECT_TRUE(world.RunArgs().empty());
    }
}

TEST(MenuRuns, CtrlAltDelIsBAtTheMenuAndTheProgramsDuringARun) {
    MenuWorld world;
    AtMenu(world);
    world.runs.next.push_back({0, [&] { world.requests.restart = true; }});
    world.Type("\r", 100);
    world.Then(500, [] {});
    world.RunMenu();
    EXPECT_EQ(world.RunArgs().size(), 1u);
    EXPECT_FALSE(world.Called("reboot"));

    MenuWorld atMenu;
    AtMenu(atMenu);
    atMenu.Then(100, [&] { atMenu.requests.restart = true; });
    atMenu.Then(100, [] {});
    atMenu.RunMenu();
    ASSERT_GE(atMenu.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(atMenu.calls.end() - 3, atMenu.calls.end()),
              (std::vector<std::string>{"sync", "umount stick", "reboot"}));
}

// A 73KV that an earlier menu started still runs: nothing is unmounted,
// mounted or run until it ends.
TEST(MenuRuns, NothingStartsBesideARunOfAnEarlierMenu) {
    MenuWorld world;
    world.Put({});
    world.volumes.mounted[world.setup.stickPoint] = {(world.root / "dev/sdb1").string(), false};
    bool busy = true;
    world.runs.busy = [&] { return busy; };
    world.Then(3000, [&] {
        EXPECT_TRUE(world.calls.empty());
        busy = false;
    });
    world.Then(5000, [] {});
    world.RunMenu();
    EXPECT_NE(world.Screen().find("A run of 73KV that an earlier menu started is still going"), std::string::npos);
    ASSERT_FALSE(world.calls.empty());
    EXPECT_EQ(world.calls[0], "sync");
    EXPECT_EQ(world.calls[1], "umount stick");
    EXPECT_EQ(world.RunArgs().size(), 1u);
}

TEST(MenuRuns, APassedRunsTraceIsCopiedToPassedTheOthersStay) {
    MenuWorld world;
    AtMenu(world);
    world.runs.next = {{0, {}}, {246, {}}, {0, {}}};
    world.Type("\r", 100);
    world.Type("r", 100);
    world.Type("v", 100);
    world.Then(300, [] {});
    world.RunMenu();
    ASSERT_EQ(world.RunArgs().size(), 3u);
    EXPECT_EQ(world.Files("TRACE/PASSED"), (std::vector<std::string>{kStem + "-3.TRC", kStem + ".TRC"}));
    EXPECT_EQ(world.Files("TRACE"), (std::vector<std::string>{kStem + "-2.TRC"}));
    EXPECT_EQ(world.Files("BACKUP"), (std::vector<std::string>{kStem + ".BIN"}));
    EXPECT_NE(world.Screen().find("its trace: 73KV/TRACE/" + kStem + "-2.TRC"), std::string::npos);
}

// Only the oldest passed runs' traces go, until there is room for a run;
// failed runs' traces and the backups never.
TEST(MenuRuns, RoomComesFromThePassedRunsTracesOldestFirst) {
    MenuWorld world;
    world.Put({});
    for (const char* name : {"20251201-100000-9", "20251201-100000-10", "20260101-090000-1A2B3C4D"}) {
        world.PutFile(std::string("TRACE/PASSED/") + name + ".TRC", 600);
    }
    world.PutFile("TRACE/20251130-080000-1.TRC", 300);
    world.PutFile("BACKUP/20251130-080000-1.BIN", 64);
    world.volumes.stickKiB = 3 * 600 + 300 + 64 + menu::kRunNeedKiB - 900;
    world.Then(500, [] {});
    world.RunMenu();
    EXPECT_NE(world.Screen().find("Flashing starts"), std::string::npos);
    EXPECT_EQ(world.Files("TRACE/PASSED"), (std::vector<std::string>{"20260101-090000-1A2B3C4D.TRC"}));
    EXPECT_EQ(world.Files("TRACE"), (std::vector<std::string>{"20251130-080000-1.TRC"}));
}

TEST(MenuRuns, AFullStickRunsNothingAndKeepsEveryOtherFile) {
    MenuWorld world;
    world.Put({});
    world.PutFile("TRACE/PASSED/20251201-100000-1.TRC", 100);
    world.PutFile("TRACE/20251130-080000-1.TRC", 700);
    world.volumes.stickKiB = 100 + 700 + menu::kRunNeedKiB - 101;
    world.Type("\rrv", 100);
    world.Then(300, [] {});
    world.RunMenu();
    EXPECT_TRUE(world.RunArgs().empty());
    EXPECT_NE(world.Screen().find("The stick is full (" + std::to_string(menu::kRunNeedKiB - 1) + " KiB free)"),
              std::string::npos)
        << world.Screen();
    EXPECT_TRUE(world.Files("TRACE/PASSED").empty());
    EXPECT_EQ(world.Files("TRACE"), (std::vector<std::string>{"20251130-080000-1.TRC"}));
}

TEST(MenuRuns, WhatTheMenuSaysAfterEachRun) {
    struct Case {
        const char* key;
        int status;
        const char* words;
    };
    for (const Case& c : {Case{"\r", 0, "PASS: the drive holds the firmware now."},
                          Case{"r", 0, "PASS: the drive's firmware is saved in 73KV/BACKUP/"},
                          Case{"v", 2, "Not verified: wrong drive model or firmware version."},
                          Case{"\r", 243, "FAIL (status 243) before the drive was changed: it is as it was."},
                          Case{"\r", 247, "FAIL (status 247): read the note above; do not switch the PC off yet."},
                          Case{"\r", 139, "73KV crashed (signal SEGV)."}}) {
        MenuWorld world;
        AtMenu(world);
        world.runs.next.push_back({c.status, {}});
        world.Type(c.key, 100);
        world.Then(300, [] {});
        world.RunMenu();
        EXPECT_NE(world.Screen().find(c.words), std::string::npos) << c.status << world.Screen();
        // Only a run that passed has its trace kept among the passed ones.
        EXPECT_EQ(world.Files("TRACE/PASSED").empty(), c.status != 0) << c.status;
    }
}

TEST(MenuRuns, TheFirmwareFilesSizeDecidesTheOffer) {
    struct Case {
        std::size_t bytes;
        bool flash;
    };
    for (const Case& c : {Case{0, false}, Case{65537, false}, Case{1, true}, Case{65536, true}}) {
        MenuWorld world;
        MenuWorld::Stick stick;
        stick.firmware = std::vector<std::uint8_t>(c.bytes, 0xFF);
        world.Put(stick);
        world.Type("v", 100);
        world.Then(4000, [] {});
        world.RunMenu();
        EXPECT_EQ(world.Screen().find("Flashing starts") != std::string::npos, c.flash) << c.bytes;
        if (c.flash) continue;
        EXPECT_NE(world.Screen().find("holds " + std::to_string(c.bytes) + " bytes, not 1 to 65536"), std::string::npos);
        EXPECT_TRUE(world.RunArgs().empty()) << c.bytes;
    }
}

TEST(MenuRuns, HistoryIsShownAndAKeyGoesBack) {
    MenuWorld world;
    AtMenu(world);
    world.Type("h", 100);
    world.Type("\r", 100);
    world.Then(300, [] {});
    world.RunMenu();
    EXPECT_NE(world.Screen().find("HISTORY OF THE RUNS\nPress a key for the menu."), std::string::npos);
    EXPECT_EQ(Count(world.Screen(), "E: take the stick out"), 2);
}

}  // namespace
