/*
 * Checks how a text listing of port claims is turned into the driver that holds an IDE channel,
 * and how that answer becomes the notice a user reads. Each listing goes through
 * PortClaims::Parse; the result is then asked directly, by channel or by port range, or passes
 * through HeldLegacy and NoticeOf to ide::HeldChannelNotice. The listings are string literals
 * whose indentation shows which range lies beneath which, so the results do not depend on the
 * ports of the machine that runs the tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/held_channel_notice.h"
#include "ide/port_claims.h"

namespace {

using ide::PortClaims;

// The legacy channels that some claim holds, as a run's notice names them.
std::vector<ide::HeldChannel> HeldLegacy(const PortClaims& claims) {
    std::vector<ide::HeldChannel> held;
    // The primary channel is asked first, so its entry comes before the secondary's. A channel
    // without a holder adds nothing, and with neither held the vector stays empty.
    for (const ide::IdeChannel& channel : {ide::kLegacyPrimary, ide::kLegacySecondary}) {
        if (auto holder = claims.HolderOf(channel)) held.push_back({channel, *holder});
    }
    return held;
}

std::string NoticeOf(const std::string& ioports) { return ide::HeldChannelNotice(HeldLegacy(PortClaims::Parse(ioports))); }

// What QEMU's PC shows when no ATA driver is loaded: the ranges are the PCI
// IDE function's own, with nothing claimed beneath them.
constexpr const char* kFreeChannels =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0060-0060 : keyboard\n"
    "  0170-0177 : 0000:00:01.1\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "  0376-0376 : 0000:00:01.1\n"
    "  03f6-03f6 : 0000:00:01.1\n"
    "  03f8-03ff : serial\n"
    "  0510-051b : QEMU0002:00\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c00f : 0000:00:01.1\n";

// The same PC once ata_piix has bound the controller.
constexpr const char* kAtaPiixBound =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0170-0177 : 0000:00:01.1\n"
    "    0170-0177 : ata_piix\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "    01f0-01f7 : ata_piix\n"
    "  0376-0376 : 0000:00:01.1\n"
    "    0376-0376 : ata_piix\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c00f : 0000:00:01.1\n"
    "    c000-c00f : ata_piix\n";

// One listing and the holders expected for the two legacy channels. An empty primaryDevice beside
// a driver means that no PCI device stands above the claim; beside a null primaryDriver it is not
// compared. The secondary channel's device is not checked.
struct HolderCase {
    const char* what;
    std::string text;
    const char* primaryDriver;  // nullptr: not held
    const char* primaryDevice;
    const char* secondaryDriver;
};

class ChannelHolders : public ::testing::TestWithParam<HolderCase> {};

TEST_P(ChannelHolders, FindsTheDriverUnderEachChannel) {
    const HolderCase& c = GetParam();
    const PortClaims claims = PortClaims::Parse(c.text);
    EXPECT_TRUE(claims.AddressesShown());
    const auto primary = claims.HolderOf(ide::kLegacyPrimary);
    // A mismatch ends the test here, so the dereference below never meets an empty optional.
    ASSERT_EQ(primary.has_value(), c.primaryDriver != nullptr);
    if (c.primaryDriver != nullptr) {
        EXPECT_EQ(primary->driver, c.primaryDriver);
        EXPECT_EQ(primary->device, c.primaryDevice);
    }
    const auto secondary = claims.HolderOf(ide::kLegacySecondary);
    ASSERT_EQ(secondary.has_value(), c.secondaryDriver != nullptr);
    if (c.secondaryDriver != nullptr) {
        EXPECT_EQ(secondary->driver, c.secondaryDriver);
    }
}

// A driver's claim counts when it meets any port of the channel: 01f7-01f7 alone holds the
// primary, 0376-0376 alone the secondary, and 0100-01ff holds both. The device is the PCI address
// that the driver's line is nested under, so after the sibling subtree pata_via belongs to
// 0000:00:07.1 and not to 0000:00:01.1.
INSTANTIATE_TEST_SUITE_P(
    Ioports, ChannelHolders,
    ::testing::Values(
        HolderCase{"free", kFreeChannels, nullptr, "", nullptr},
        HolderCase{"ata_piix", kAtaPiixBound, "ata_piix", "0000:00:01.1", "ata_piix"},
        HolderCase{"one channel of a native-mode controller",
                   "  01f0-01f7 : 0000:00:1f.1\n    01f0-01f7 : pata_amd\n  0170-0177 : 0000:00:1f.1\n",
                   "pata_amd", "0000:00:1f.1", nullptr},
        HolderCase{"a legacy driver with no PCI device above it", "0170-0177 : pata_legacy\r\n", nullptr, "",
                   "pata_legacy"},
        HolderCase{"a claim over part of the channel",
                   "0000-0cf7 : PCI Bus 0000:00\n  01f0-01f7 : 0000:00:01.1\n    01f7-01f7 : ata_generic\n",
                   "ata_generic", "0000:00:01.1", nullptr},
        HolderCase{"a wider claim that takes the channel in",
                   "0100-01ff : 10000:00:01.1\n  0100-01ff : libata\n", "libata", "10000:00:01.1", "libata"},
        HolderCase{"an ACPI or PnP device's own range is no driver",
                   "01f0-01f7 : PNP0600:00\n0170-0177 : pnp 00:06\n", nullptr, "", nullptr},
        HolderCase{"neighbours of the channels are not it",
                   "01e8-01ef : 0000:00:02.0\n  01e8-01ef : parport_pc\n  01f8-01ff : parport_pc\n"
                   "0168-016f : snd\n  0178-017f : snd\n",
                   nullptr, "", nullptr},
        HolderCase{"a claim nested deeper after a sibling subtree",
                   "0000-0cf7 : PCI Bus 0000:00\n  0170-0177 : 0000:00:01.1\n    0170-0177 : ata_piix\n"
                   "  01f0-01f7 : 0000:00:07.1\n    01f0-01f7 : pata_via\n",
                   "pata_via", "0000:00:07.1", "ata_piix"},
        HolderCase{"lines that are not claims are skipped",
                   "\n  garbage\n01f0 : x\n01f0-01f7 : ide0\n", "ide0", "", nullptr},
        HolderCase{"the control port alone is the channel's too",
                   "  0376-0376 : 0000:00:01.1\n    0376-0376 : pata_legacy\n  03f7-03f7 : floppy DIR\n", nullptr, "",
                   "pata_legacy"}),
    [](const auto& info) {
        std::string name;
        // GoogleTest takes only letters, digits and underscores in a parameter's name, so "a claim
        // over part" becomes "a_claim_over_part". The cast keeps a negative char out of isalnum,
        // where it would be undefined behaviour.
        for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(PortClaims, AddressesHiddenFromTheProcessTellNothing) {
    // Without CAP_SYS_ADMIN the kernel shows every range as 0000-0000.
    EXPECT_FALSE(PortClaims::Parse("0000-0000 : PCI Bus 0000:00\n  0000-0000 : ata_piix\n").AddressesShown());
    // An empty listing answers like one with hidden addresses, whereas a listing with real ranges
    // but no driver counts as shown.
    EXPECT_FALSE(PortClaims::Parse("").AddressesShown());
    EXPECT_TRUE(PortClaims::Parse(kFreeChannels).AddressesShown());
}

// Any port of a range, at either end, is held by the first claim over it;
// the ports beside a claim are free.
TEST(PortClaims, HolderOfARangeAtAnyAddress) {
    const PortClaims claims = PortClaims::Parse(
        "0d00-ffff : PCI Bus 0000:00\n  d000-d00f : 0000:03:00.0\n    d000-d007 : pata_jmicron\n"
        "  03e8-03ef : serial\n  fff8-ffff : 0000:00:1e.0\n    ffff-ffff : last\n");
    EXPECT_EQ(claims.HolderOf(0xD000, 8), (ide::PortHolder{"pata_jmicron", "0000:03:00.0"}));
    // Nine ports from 0xCFF8 end at 0xD000, the first port pata_jmicron claims; eight end at
    // 0xCFFF, just short of it.
    EXPECT_EQ(claims.HolderOf(0xCFF8, 9)->driver, "pata_jmicron");
    // 0xD008-0xD00F lies inside the PCI device's own range but past the driver's d000-d007, so it
    // has no holder.
    EXPECT_FALSE(claims.HolderOf(0xD008, 8));
    EXPECT_FALSE(claims.HolderOf(0xCFF8, 8));
    EXPECT_EQ(claims.HolderOf(0x3EE, 1)->driver, "serial");
    EXPECT_FALSE(claims.HolderOf(0x3F0, 8));
    // The range ends exactly at 0xFFFF. Its exclusive end, 0xFFF8 + 8 = 0x10000, would wrap to 0
    // in 16 bits, and a comparison made with that would miss the claim.
    EXPECT_EQ(claims.HolderOf(0xFFF8, 8)->driver, "last");
    // The command block 0x1E8-0x1EF is unclaimed here; only the control port 0x3EE falls within a
    // claim, 03e8-03ef, and that is enough.
    const ide::IdeChannel serialControl{ide::ChannelKind::UserNamed, 0x1E8, 0x3EE, false, "0x1E8", ""};
    EXPECT_EQ(claims.HolderOf(serialControl)->driver, "serial");
}

TEST(HeldChannelNotice, NamesDriverChannelAndHowToReleaseIt) {
    const std::string notice = NoticeOf(kAtaPiixBound);
    EXPECT_NE(notice.find("73KV: IDE #1 is in use by the kernel driver ata_piix\n"
                          "      (ports 0x1F0-0x1F7, 0x3F6; PCI device 0000:00:01.1).\n"),
              std::string::npos);
    EXPECT_NE(notice.find("IDE #2 is in use by the kernel driver ata_piix\n"), std::string::npos);
    EXPECT_NE(notice.find("\"Doesn't exist\""), std::string::npos);
    // One release command for the one controller, one boot option for the one driver.
    const std::string unbind = "echo 0000:00:01.1 > /sys/bus/pci/devices/0000:00:01.1/driver/unbind\n";
    // Equal first and last positions mean at most one occurrence. They are also equal when the
    // text is absent, both being npos, so the next check is needed as well.
    EXPECT_EQ(notice.find(unbind), notice.rfind(unbind));
    EXPECT_NE(notice.find(unbind), std::string::npos);
    EXPECT_NE(notice.find("modprobe.blacklist=ata_piix"), std::string::npos);
}

TEST(HeldChannelNotice, WithoutAPciDeviceOffersOnlyBootingWithoutTheDriver) {
    const std::string notice = NoticeOf("0170-0177 : pata_legacy\n");
    // With no PCI device the parenthesis closes right after the control port.
    EXPECT_NE(notice.find("IDE #2 is in use by the kernel driver pata_legacy\n      (ports 0x170-0x177, 0x376).\n"),
              std::string::npos);
    EXPECT_EQ(notice.find("unbind"), std::string::npos);
    EXPECT_NE(notice.find("modprobe.blacklist=pata_legacy"), std::string::npos);
}

// The names come from the kernel's list, which drivers fill: only their
// printable bytes reach the terminal as they are.
TEST(HeldChannelNotice, TellsTheNamesOnlyAsPrintableText) {
    // The literal is split after \x9b because a hex escape takes in every hex digit that follows,
    // and the "2" would become part of it.
    const std::string notice =
        NoticeOf("0000-0cf7 : PCI Bus 0000:00\n  0170-0177 : 0000:00:01.1\n"
                 "    0170-0177 : pata\x1b[2J\x9b" "2J\n");
    // The escape byte and 0x9B, which some terminals take as the start of a control sequence, each
    // become one question mark; the printable rest stays.
    EXPECT_NE(notice.find("kernel driver pata?[2J?2J\n"), std::string::npos) << notice;
    EXPECT_NE(notice.find("modprobe.blacklist=pata?[2J?2J "), std::string::npos) << notice;
    EXPECT_EQ(notice.find('\x1b'), std::string::npos);
}

// The listing does show both channels' ranges, but only as the PCI function's own, which makes no
// holder.
TEST(HeldChannelNotice, IsEmptyWhenNoChannelIsHeld) {
    EXPECT_EQ(NoticeOf(kFreeChannels), "");
}

}  // namespace
