// The stick's menu and the sticks: the one the PC started from, others
// beside it, copies, sticks pulled out and put back, the boot CD's.
#include <gtest/gtest.h>

#include "tests/support/menu_world.h"

namespace {

using menutest::MenuWorld;

bool Shows(const MenuWorld& world, const std::string& text) { return world.Screen().find(text) != std::string::npos; }

MenuWorld::Stick Other(const std::string& name, std::uint32_t serial) {
    MenuWorld::Stick stick;
    stick.name = name;
    stick.serial = serial;
    stick.mib = 3800;
    return stick;
}

// Started from sdc1: the stick with the label in sdb1 is another one.
TEST(MenuSticks, OnlyTheStickThePcStartedFromIsUsedOthersAreListed) {
    MenuWorld world;
    world.setup.bootSerial = "73C0-FFEE";
    world.Put(Other("sdb1", 0x11112222));
    world.Put(Other("sdc1", 0x73C0FFEE));
    world.Type("rv", 4000);
    world.Type("\r", 300);
    world.Then(5000, [] {});
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "Other sticks are in beside the one this PC started from (serial 73C0-FFEE)"));
    EXPECT_TRUE(Shows(world, "/dev/sdb1: 3800 MiB, serial 1111-2222"));
    EXPECT_FALSE(world.Called("mount sdb1"));
    // Enter accepts the others: the menu of the PC's own stick, nothing run by itself.
    EXPECT_TRUE(world.Called("mount sdc1"));
    EXPECT_TRUE(world.RunArgs().empty());
    EXPECT_FALSE(Shows(world, "Flashing starts"));
}

// Its label changed: no stick, though it carries the serial the PC started from.
TEST(MenuSticks, TheStickThePcStartedFromNeedsItsLabel) {
    MenuWorld world;
    world.setup.bootSerial = "73C0-FFEE";
    MenuWorld::Stick relabelled;
    relabelled.label = "OTHER";
    world.Put(relabelled);
    world.Type("\rrv", 300);
    world.Then(22000, [] {});  // past the first look's 20 s
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "The stick's partition (label 73KV-STICK) was not found: nothing is run."));
    EXPECT_TRUE(world.RunArgs().empty());
    EXPECT_FALSE(world.Called("mount sdb1"));
}

TEST(MenuSticks, CopiesOfTheStickThePcStartedFromRunNothing) {
    MenuWorld world;
    world.setup.bootSerial = "73C0-FFEE";
    world.Put(Other("sdb1", 0x73C0FFEE));
    world.Put(Other("sdc1", 0x73C0FFEE));
    world.Type("\r\rrv", 300);
    world.Then(2000, [] {});
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "2 partitions carry the serial 73C0-FFEE"));
    EXPECT_TRUE(world.RunArgs().empty());
    EXPECT_FALSE(world.Called("mount sdb1") || world.Called("mount sdc1"));
}

// Without a serial from the boot loader: the one stick there is.
TEST(MenuSticks, TwoSticksRunNothingUntilOneIsPulledOut) {
    MenuWorld world;
    world.Put(Other("sdb1", 0x73C0FFEE));
    world.Put(Other("sdc1", 0x11112222));
    world.Type("\rrv", 300);
    world.Then(500, [&] {
        EXPECT_TRUE(world.calls.empty());
        world.Pull("sdc1");
    });
    world.Type("\r", 1000);
    world.Then(500, [] {});
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "2 partitions could be the stick"));
    ASSERT_EQ(world.RunArgs().size(), 1u);
    EXPECT_NE(world.RunArgs()[0].find("--stick 73C0-FFEE"), std::string::npos);
}

// A second stick found a moment after the first, during the notice: the
// look before the run sees it, and nothing runs.
TEST(MenuSticks, ALateSecondStickStopsTheRunThatWasToStart) {
    for (const bool serial : {false, true}) {
        MenuWorld world;
        if (serial) world.setup.bootSerial = "73C0-FFEE";
        world.Put({});
        world.Then(1500, [&] { world.Put(Other("sdc1", 0x11112222)); });
        world.Then(4000, [] {});
        world.RunMenu();
        EXPECT_TRUE(Shows(world, "Flashing starts")) << serial;
        EXPECT_TRUE(world.RunArgs().empty()) << serial;
        EXPECT_TRUE(Shows(world, "/dev/sdc1: 3800 MiB, serial 1111-2222")) << serial << world.Screen();
    }
}

TEST(MenuSticks, ALateSecondStickStopsARunFromTheMenuToo) {
    MenuWorld world;
    world.Put({});
    world.Type("\x1b", 100);
    world.Then(500, [&] { world.Put(Other("sdc1", 0x11112222)); });
    world.Type("\r", 100);
    world.Then(1000, [&] { world.Pull("sdc1"); });
    world.Type("\r", 1500);
    world.Then(500, [] {});
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "Nothing is run: another stick is in"));
    // Back with the one stick: Enter at its menu runs.
    EXPECT_EQ(world.RunArgs().size(), 1u) << world.Screen();
}

TEST(MenuSticks, PulledOutAtTheMenuAndPutBackRunsNothingByItself) {
    MenuWorld world;
    world.Put({});
    world.Type("\x1b", 100);
    world.Then(300, [&] { world.Pull(); });
    world.Type("\r", 100);
    world.Then(600, [&] { world.Put({}); });
    world.Then(4000, [] {});
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "The stick is not there: put it back in."));
    EXPECT_TRUE(Shows(world, "The stick's partition (label 73KV-STICK) was not found: nothing is run."));
    EXPECT_TRUE(world.RunArgs().empty());
    EXPECT_EQ(world.Screen().find("Flashing starts"), world.Screen().rfind("Flashing starts"));
}

TEST(MenuSticks, EjectUnmountsAndTheStickComesBackWhenPutIn) {
    MenuWorld world;
    world.Put({});
    world.Type("\x1b", 100);
    world.Type("e", 200);
    world.Then(1000, [&] {
        EXPECT_EQ(world.calls.back(), "umount stick");
        world.Pull();
    });
    // Back in another port: another partition's name.
    MenuWorld::Stick back;
    back.name = "sdc1";
    world.Then(1000, [&] { world.Put(back); });
    world.Then(1000, [] {});
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "The stick can be pulled out now. Put it back in to go on."));
    EXPECT_TRUE(world.Called("mount sdb1"));
    EXPECT_TRUE(world.Called("mount sdc1"));
    EXPECT_TRUE(world.RunArgs().empty());
}

TEST(MenuSticks, AReadOnlyOrDirtyStickStartsNothingByItself) {
    MenuWorld::Stick readOnly;
    readOnly.readOnly = true;
    MenuWorld::Stick dirty;
    dirty.dirty = true;
    MenuWorld::Stick dirty32 = dirty;
    dirty32.fat32 = true;
    for (const MenuWorld::Stick& stick : {readOnly, dirty, dirty32}) {
        MenuWorld world;
        world.Put(stick);
        world.Type(stick.readOnly ? "\rrv" : "", 100);
        world.Then(4000, [] {});
        world.RunMenu();
        EXPECT_FALSE(Shows(world, "Flashing starts"));
        EXPECT_TRUE(world.RunArgs().empty());
        EXPECT_EQ(Shows(world, "The stick is write-protected"), stick.readOnly);
        EXPECT_EQ(Shows(world, "The stick was not taken out properly last time"), stick.dirty);
    }
}

// The boot CD: any FAT stick with a folder 73KV, once the CD is out.
TEST(MenuSticks, TheBootCdWaitsForItsDiscToComeOutOncePerBoot) {
    MenuWorld world;
    world.setup.bootCd = true;
    bool disc = true;
    world.setup.discInDrive = [&] { return std::optional<bool>(disc); };
    MenuWorld::Stick stick;
    stick.label = "MY STICK";
    world.Type("\r", 200);
    world.Then(200, [&] {
        EXPECT_TRUE(world.calls.empty());
        disc = false;
        world.Put(stick);
    });
    world.Type("\r", 100);
    world.Type("\x1b", 300);
    world.Then(300, [] {});
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "The CD is still in the drive"));
    EXPECT_TRUE(world.Called("mount sdb1 ro"));
    EXPECT_TRUE(world.Called("mount sdb1"));
    EXPECT_TRUE(Shows(world, "Flashing starts"));

    // The menu started again asks no more.
    const std::size_t asked = world.Screen().find("Take the CD out");
    world.Then(300, [] {});
    world.RunMenu();
    EXPECT_EQ(world.Screen().find("Take the CD out", asked + 1), std::string::npos);
}

TEST(MenuSticks, TheBootCdShowsItsLookForTheStick) {
    MenuWorld world;
    world.setup.bootCd = true;
    world.files.MakeFolders(world.setup.cdOutMarker);
    MenuWorld::Stick noFolder;
    noFolder.label = "OTHER";
    noFolder.folder = false;
    world.Put(noFolder);
    world.Then(25000, [] {});
    world.RunMenu();
    EXPECT_TRUE(Shows(world, "73KV boot CD: looking for the USB stick"));
    EXPECT_FALSE(Shows(world, "73KV stick:"));
    EXPECT_TRUE(Shows(world, "Looking for the stick on the USB ports (up to 20 s): 19 s"));
    EXPECT_TRUE(Shows(world, "Put in the USB stick (any FAT stick with a folder 73KV)."));
    EXPECT_TRUE(world.RunArgs().empty());
}

}  // namespace
