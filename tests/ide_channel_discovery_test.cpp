/*
 * Checks IDE channel discovery against made-up system trees instead of the machine's own. Fixtures
 * describe PCI functions and PnP devices, and a SystemTree writes them as files and links under a
 * temporary folder. RootedSystemFiles reads that folder as its root, and DiscoverChannels combines
 * what it finds there with the parsed port claims and the channels the user named. The table test
 * compares the channels past the legacy pair exactly and looks for phrases in the notice, the
 * advice and the refusal. The tree has to be filled before discovery runs. The last tests cover a
 * list that overflows, unprintable names and the file reader alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ide/channel_discovery.h"
#include "platform/host/rooted_system_files.h"
#include "support/temporary_folder.h"

namespace {

// One PCI function of a made-up sysfs: its ids, class, configuration space
// (the bytes that matter set, the rest zero), resources and driver.
struct PciFixture {
    // Names the device's folder too, so two fixtures in one tree need different addresses.
    std::string address;
    // Text as sysfs gives it, with 0x but without the newline, which Add puts on.
    std::string vendor, device, classCode;
    // Applied in order, so a later entry for the same offset wins; With relies on this.
    std::vector<std::pair<std::size_t, std::uint8_t>> config;  // offset, byte
    // One "start end flags" line for each BAR, the end inclusive, written as it stands. In the
    // flags, bit 0x100 marks I/O ports and 0x200 memory. Lines left out are BARs without an
    // address: the memory-only card has two lines, so its second channel counts as not assigned.
    std::string resource = {};
    // The name alone; Add turns it into the link that marks a bound driver. Without a value there
    // is no link.
    std::optional<std::string> driver = std::nullopt;
    std::string powerState = "D0";
    std::size_t configBytes = 256;  // 64: as a process without root reads it
};

// A PnP device's files. Unlike the PCI texts, ids and resources bring their own newlines, because
// both can hold several lines: one case gives two ids, CTL0031 and PNP0600.
struct PnpFixture {
    std::string name;
    std::string ids;
    std::string resources;
    std::optional<std::string> driver = std::nullopt;
};

// Bit 0 lets the function answer at its I/O ports. Fixtures put it at offset 4; the case that sets
// that byte back to 0x00 expects the card to be reported as switched off.
constexpr std::uint8_t kIoOn = 0x01;  // command register

// Two channels' BARs at the given bases, and the bus master's.
std::string IoBars(unsigned primary, unsigned primaryControl, unsigned secondary, unsigned secondaryControl) {
    // Six lines of 57 characters make 342, so 512 leaves room.
    char text[512];
    // Ends are inclusive: a command block is 8 ports (0xD000 to 0xD007) and a control block 4
    // (0xD010 to 0xD013). The control port discovery reports is the block's third, so 0xD010 here
    // becomes 0xD012 in the expected channels, and 0x3F4 becomes 0x3F6.
    std::snprintf(text, sizeof text,
                  "0x%016x 0x%016x 0x0000000000040101\n0x%016x 0x%016x 0x0000000000040101\n"
                  "0x%016x 0x%016x 0x0000000000040101\n0x%016x 0x%016x 0x0000000000040101\n"
                  "0x000000000000e000 0x000000000000e00f 0x0000000000040101\n"
                  "0x0000000000000000 0x0000000000000000 0x0000000000000000\n",
                  primary, primary + 7, primaryControl, primaryControl + 3, secondary, secondary + 7, secondaryControl,
                  secondaryControl + 3);
    return text;
}

// The plain, usable card that other cases copy and change. The class's last byte, 0x85, has bits 0
// and 2 set: both channels are in native mode and take their addresses from the BARs. With 0x80
// both bits are clear, and the function stands for the legacy pair whatever its BARs say.
const PciFixture kJmb368{"0000:03:00.0", "0x197b", "0x2368", "0x010185", {{4, kIoOn}},
                         IoBars(0xD000, 0xD010, 0xD020, 0xD030)};

// A tree of files in the shape sysfs and procfs have, under a folder of its own.
class SystemTree {
public:
    SystemTree() : folder_("discovery") {}

    // Paths begin with a slash and are joined to the root as strings. Joining them with the path
    // operator / would drop the root and write to the real /sys.
    void Write(const std::string& path, const std::string& text) {
        const std::filesystem::path full = folder_.Root() + path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << text;
    }
    // The target need not exist, as symlinks may dangle; the drivers' folders are never made here.
    // The link itself must be new, since create_symlink throws when something has its name.
    void Link(const std::string& path, const std::string& target) {
        const std::filesystem::path full = folder_.Root() + path;
        std::filesystem::create_directories(full.parent_path());
        std::filesystem::create_symlink(target, full);
    }
    // Lays out one PCI function. The relative targets depend on the depth of the folder that holds
    // the link: from /sys/devices/pci0000:00/0000:03:00.0 three steps up lead to /sys, and so do
    // three from /sys/bus/pci/devices.
    void Add(const PciFixture& f) {
        // As in sysfs: the bus's folder holds links to the device's own.
        const std::string own = "/sys/devices/pci0000:00/" + f.address;
        Write(own + "/vendor", f.vendor + "\n");
        Write(own + "/device", f.device + "\n");
        Write(own + "/class", f.classCode + "\n");
        std::string config(f.configBytes, '\0');
        for (auto [offset, byte] : f.config) {
            // Bytes past the configured size are dropped, not written out of bounds: with 64 bytes
            // a value for offset 0x50 (80) would simply be missing, as it is for a process that
            // may not read that far.
            if (offset < config.size()) config[offset] = static_cast<char>(byte);
        }
        Write(own + "/config", config);
        Write(own + "/resource", f.resource);
        Write(own + "/power_state", f.powerState + "\n");
        if (f.driver) Link(own + "/driver", "../../../bus/pci/drivers/" + *f.driver);
        Link("/sys/bus/pci/devices/" + f.address, "../../../devices/pci0000:00/" + f.address);
    }
    // PnP devices are put straight into the bus's folder, one level deeper than the PCI links
    // start, so the driver link needs four steps up to reach /sys.
    void Add(const PnpFixture& f) {
        const std::string own = "/sys/bus/pnp/devices/" + f.name;
        Write(own + "/id", f.ids);
        Write(own + "/resources", f.resources);
        if (f.driver) Link(own + "/driver", "../../../../bus/pnp/drivers/" + *f.driver);
    }
    const std::string& Root() const { return folder_.Root(); }

private:
    test::TemporaryFolder folder_;
};

// One tree with everything expected of it. The table fills the fields by position, so a new field
// or a changed order affects every case.
struct DiscoveryCase {
    const char* what;
    std::vector<PciFixture> pci;
    std::vector<PnpFixture> pnp;
    std::string ioports;
    std::vector<ide::IdeChannel> named;
    // What is found: "name cmd,ctl" for each channel past the legacy pair.
    std::vector<std::string> channels;
    // An empty list is a check as well: the notice must then be empty.
    std::vector<std::string> noticeHas;  // each in the notice, in this order
    std::vector<std::string> adviceHas;  // each in the advice; none: no advice
    std::string namedRefusalHas;         // empty: no refusal
};

// The text with its lines joined as they were before they were broken to
// the console's width.
std::string Flat(const std::string& text) {
    // A newline and the spaces that indent the next line become one space, so "in use\n  by" reads
    // "in use by" and expected phrases need not know where lines break. Empty text stays empty,
    // which the checks for no notice and no advice need.
    std::string flat;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            flat += text[i];
            continue;
        }
        while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        flat += ' ';
    }
    return flat;
}

// Gives the form used in the table, such as "PCI 03:00.0 #1 0xD000,0xD012 nIEN", where the last
// word shows setNien. A PnP channel's name already ends in its command base, so that address
// appears twice: "PnP 01:01.02 0x168 0x168,0x36E".
std::string Listed(const ide::IdeChannel& c) {
    char ports[32];
    std::snprintf(ports, sizeof ports, " 0x%X,0x%X%s", c.commandBase, c.controlPort, c.setNien ? " nIEN" : "");
    return std::string(c.name.View()) + ports;
}

// A channel as the user would name it, called by its command base. Four hex digits are the most a
// 16-bit port needs, so "0xD004" and its terminator fit in the 8 bytes.
ide::IdeChannel Named(std::uint16_t command, std::uint16_t control) {
    ide::IdeChannel channel{ide::ChannelKind::UserNamed, command, control, false, "", ""};
    char name[8];
    std::snprintf(name, sizeof name, "0x%03X", command);
    channel.name.Assign(name);
    return channel;
}

// Works on a copy. The new bytes go after the fixture's own and so replace them: {4, 0x00} added
// to kJmb368 switches its I/O space off.
PciFixture With(PciFixture f, std::vector<std::pair<std::size_t, std::uint8_t>> config) {
    f.config.insert(f.config.end(), config.begin(), config.end());
    return f;
}

// The control port is given as a single port and used as it is, without the step of 2 a PCI
// control block needs.
const PnpFixture kSoundCardIde{"01:01.02", "PNP0600\n", "state = active\nio 0x168-0x16f\nio 0x36e-0x36e\nirq 10\n"};
// The first serial port spans 0x3E8 to 0x3EF and so covers 0x3EE, the control port of a channel
// named at 0x1E8, though the command block 0x1E8 to 0x1EF is free.
const std::string kSerialAt3E8 = "0000-0cf7 : PCI Bus 0000:00\n  03e8-03ef : serial\n  03f8-03ff : serial\n";

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, FindsWhatTheTreeDescribes) {
    const DiscoveryCase& c = GetParam();
    SystemTree tree;
    // With an empty root the fixtures' paths would be the real /sys, so the test has to stop
    // before anything is added.
    ASSERT_FALSE(tree.Root().empty());
    for (const PciFixture& f : c.pci) tree.Add(f);
    for (const PnpFixture& f : c.pnp) tree.Add(f);
    host::RootedSystemFiles files(tree.Root());
    // A case without claims gets a list with one entry, at ports 0x0000 to 0x001F, away from every
    // channel the table expects.
    const ide::DiscoveredChannels found =
        ide::DiscoverChannels(files, ide::PortClaims::Parse(c.ioports.empty() ? "0000-001f : dma1\n" : c.ioports),
                              c.named);

    // Must end the test on failure, as the next two lines index the list.
    ASSERT_GE(found.channels.Count(), 2u);
    EXPECT_EQ(found.channels[0], ide::kLegacyPrimary);
    EXPECT_EQ(found.channels[1], ide::kLegacySecondary);
    std::vector<std::string> listed;
    for (std::size_t i = 2; i < found.channels.Count(); ++i) listed.push_back(Listed(found.channels[i]));
    EXPECT_EQ(listed, c.channels);

    const std::string notice = Flat(found.Notice());
    std::size_t at = 0;
    for (const std::string& part : c.noticeHas) {
        // Each search starts where the previous part was found, which enforces the order. Once a
        // part is missing, the position is npos and the parts after it fail too; the first failure
        // is the one to read.
        at = notice.find(part, at);
        EXPECT_NE(at, std::string::npos) << "not in the notice, in its place: " << part << "\n" << notice;
    }
    if (c.noticeHas.empty()) {
        EXPECT_EQ(notice, "");
    }

    const std::string advice = Flat(found.UnreachableDriveAdvice());
    for (const std::string& part : c.adviceHas) EXPECT_NE(advice.find(part), std::string::npos) << part << "\n" << advice;
    if (c.adviceHas.empty()) {
        EXPECT_EQ(advice, "");
    }
    if (c.namedRefusalHas.empty()) {
        EXPECT_EQ(found.namedChannelRefusal, "");
    } else {
        EXPECT_NE(Flat(found.namedChannelRefusal).find(c.namedRefusalHas), std::string::npos) << found.namedChannelRefusal;
    }
}

// Expected for both classes the chip shows, 0x010400 and 0x010185, and also with its driver bound:
// the mode is reported even then.
const std::string kRaidMode = "PCI 0000:04:00.0 (1283:8212) is not taken: it is in its RAID (smart) mode";
const std::string kSataMode = "set the SATA mode to IDE";
const std::string kNotTakenThere = "This PC has: a PCI or PnP IDE controller that 73KV does not take";

// Each case reads: description, PCI functions, PnP devices, port claims, named channels, then the
// expected channels, notice, advice and refusal. Port claims work by channel: libata on 0xD020 to
// 0xD027 takes channel #2 of the card and leaves #1 listed. A named channel equal to a PnP one is
// listed once, under the PnP name, while one that only overlaps a card's, 0xD004 inside 0xD000 to
// 0xD007, is refused.
INSTANTIATE_TEST_SUITE_P(
    Trees, Discovery,
    ::testing::Values(
        DiscoveryCase{"nothing but the legacy pair", {}, {}, "", {}, {}, {}, {}, ""},
        DiscoveryCase{"a JMB368 card in native mode",
                      {kJmb368}, {}, "", {}, {"PCI 03:00.0 #1 0xD000,0xD012 nIEN", "PCI 03:00.0 #2 0xD020,0xD032 nIEN"},
                      {}, {}, ""},
        DiscoveryCase{"a card with its driver bound",
                      {[] { auto f = kJmb368; f.driver = "pata_jmicron"; return f; }()}, {}, "", {}, {},
                      {"73KV: PCI 03:00.0 #1 is in use by the kernel driver pata_jmicron",
                       "(ports 0xD000-0xD007, 0xD012; PCI device 0000:03:00.0)",
                       "echo 0000:03:00.0 > /sys/bus/pci/devices/0000:03:00.0/driver/unbind",
                       "modprobe.blacklist=pata_jmicron"},
                      {}, ""},
        DiscoveryCase{"a card whose ports a driver claimed in the kernel's list",
                      {kJmb368}, {}, "0d00-ffff : PCI Bus 0000:00\n  d020-d027 : 0000:03:00.0\n    d020-d027 : libata\n",
                      {}, {"PCI 03:00.0 #1 0xD000,0xD012 nIEN"}, {"PCI 03:00.0 #2 is in use by the kernel driver libata"},
                      {}, ""},
        DiscoveryCase{"an IT8212 in RAID mode, as the RAID controller it then shows itself as",
                      {{"0000:04:00.0", "0x1283", "0x8212", "0x010400", {{4, kIoOn}, {0x50, 0x01}},
                        IoBars(0xC000, 0xC010, 0xC020, 0xC030)}},
                      {}, "", {}, {}, {kRaidMode}, {kNotTakenThere, kSataMode}, ""},
        DiscoveryCase{"an IT8212 in RAID mode as an IDE controller, its driver bound",
                      {{"0000:04:00.0", "0x1283", "0x8212", "0x010185", {{4, kIoOn}, {0x50, 0x01}},
                        IoBars(0xC000, 0xC010, 0xC020, 0xC030), "pata_it821x"}},
                      {}, "", {}, {}, {kRaidMode}, {kNotTakenThere, kSataMode}, ""},
        DiscoveryCase{"an IT8212 in pass-through mode is a plain card",
                      {{"0000:04:00.0", "0x1283", "0x8212", "0x010185", {{4, kIoOn}, {0x50, 0x00}},
                        IoBars(0xC000, 0xC010, 0xC020, 0xC030)}},
                      {}, "", {}, {"PCI 04:00.0 #1 0xC000,0xC012 nIEN", "PCI 04:00.0 #2 0xC020,0xC032 nIEN"}, {}, {}, ""},
        DiscoveryCase{"an IT8212 whose mode a process without root cannot read",
                      {{"0000:04:00.0", "0x1283", "0x8212", "0x010185", {{4, kIoOn}},
                        IoBars(0xC000, 0xC010, 0xC020, 0xC030), std::nullopt, "D0", 64}},
                      {}, "", {}, {}, {"its mode cannot be read from its configuration by this process"}, {kSataMode}, ""},
        DiscoveryCase{"an SiI0680 with its clock off, its driver bound or not",
                      {{"0000:05:00.0", "0x1095", "0x0680", "0x010185", {{4, kIoOn}, {0x8A, 0x31}},
                        IoBars(0xB000, 0xB010, 0xB020, 0xB030), "pata_sil680"}},
                      {}, "", {}, {}, {"(1095:0680) is not taken: its IDE clock is off"}, {kSataMode}, ""},
        DiscoveryCase{"an SiI0680 with its clock at 100 MHz",
                      {{"0000:05:00.0", "0x1095", "0x0680", "0x010105", {{4, kIoOn}, {0x8A, 0x01}},
                        IoBars(0xB000, 0xB010, 0xB020, 0xB030)}},
                      {}, "", {}, {"PCI 05:00.0 #1 0xB000,0xB012 nIEN", "PCI 05:00.0 #2 0xB020,0xB032 nIEN"}, {}, {}, ""},
        DiscoveryCase{"a card reached only through memory",
                      {{"0000:06:00.0", "0x1234", "0x0001", "0x010105", {{4, kIoOn}},
                        "0x00000000fe000000 0x00000000fe0000ff 0x0000000000040200\n"
                        "0x00000000fe001000 0x00000000fe0010ff 0x0000000000040200\n"}},
                      {}, "", {}, {},
                      {"PCI 0000:06:00.0 (1234:0001) channel #1 is not taken: it is reached only through memory-mapped",
                       "channel #2 is not taken: its ports are not assigned"},
                      {kSataMode}, ""},
        DiscoveryCase{"I/O space switched off, and a card powered down",
                      {With(kJmb368, {{4, 0x00}}),
                       [] {
                           PciFixture f = kJmb368;
                           // The unchanged address would put both cards in one folder, and making
                           // the second bus link would throw.
                           f.address = "0000:07:00.0";
                           f.powerState = "D3hot";
                           return f;
                       }()},
                      {}, "", {}, {},
                      {"PCI 0000:03:00.0 (197b:2368) is not taken: its I/O space is switched off",
                       "PCI 0000:07:00.0 (197b:2368) is not taken: it is powered down (power state D3hot)"},
                      {kSataMode}, ""},
        DiscoveryCase{"a function in compatibility mode is the legacy pair; one in native mode at a legacy address too",
                      {{"0000:00:01.1", "0x8086", "0x7010", "0x010180", {{4, kIoOn}}, IoBars(0, 0, 0, 0)},
                       {"0000:00:1f.1", "0x8086", "0x24db", "0x01018f", {{4, kIoOn}},
                        IoBars(0x1F0, 0x3F4, 0x170, 0x374)}},
                      {}, "", {}, {}, {}, {}, ""},
        DiscoveryCase{"a native function at the legacy addresses with its driver bound is the legacy pair held",
                      {{"0000:00:1f.1", "0x8086", "0x24db", "0x01018f", {{4, kIoOn}},
                        IoBars(0x1F0, 0x3F4, 0x170, 0x374), "ata_piix"}},
                      {}, "  01f0-01f7 : 0000:00:1f.1\n    01f0-01f7 : ata_piix\n", {}, {},
                      {"73KV: IDE #1 is in use by the kernel driver ata_piix", "(ports 0x1F0-0x1F7, 0x3F6; PCI device "
                       "0000:00:1f.1). 73KV does not touch"},
                      {}, ""},
        DiscoveryCase{"an AHCI controller, with no IDE channel",
                      {{"0000:00:1f.2", "0x8086", "0x2922", "0x010601", {{4, kIoOn}}, ""},
                       {"0000:01:00.0", "0x144d", "0xa808", "0x010802", {{4, kIoOn}}, ""}},
                      {}, "", {}, {}, {},
                      {"This PC has: a SATA controller (AHCI) (PCI 00:1f.2) 73KV drives", kSataMode,
                       "A drive behind a SATA or USB adapter cannot be flashed"},
                      ""},
        DiscoveryCase{"a PnP sound card's IDE port",
                      {}, {kSoundCardIde}, "", {}, {"PnP 01:01.02 0x168 0x168,0x36E"}, {}, {}, ""},
        DiscoveryCase{"PnP devices: disabled, bound, another kind, given one port only",
                      {},
                      {{"00:05", "PNP0501\n", "state = active\nio 0x2f8-0x2ff\nirq 3\n"},
                       {"01:01.00", "CTL0031\nPNP0600\n", "state = disabled\n"},
                       {"01:02.00", "PNP0600\n", "state = active\nio 0x1e8-0x1ef\nio 0x3ee-0x3ee\n", "pata_isapnp"},
                       {"01:03.00", "PNP0600\n", "state = active\nio 0x160-0x167\nio disabled\n"},
                       {"01:04.00", "PNP0600\n", "state = active\nio 0x260-0x267\nio 0x262-0x262\n"}},
                      "", {}, {},
                      {"73KV: PnP 01:02.00 0x1E8 is in use by the kernel driver pata_isapnp",
                       "(ports 0x1E8-0x1EF, 0x3EE; PnP device 01:02.00)",
                       "echo 01:02.00 > /sys/bus/pnp/devices/01:02.00/driver/unbind", "modprobe.blacklist=pata_isapnp", "PnP IDE device 01:01.00 is not taken: it is not active",
                       "PnP IDE device 01:03.00 is not taken: it was not given a command block and a control port",
                       "PnP IDE device 01:04.00 is not taken: its ports are not an IDE channel's"},
                      {"a PCI or PnP IDE controller that 73KV does not take"}, ""},
        DiscoveryCase{"a named channel, and one the PnP device gives already",
                      {}, {kSoundCardIde}, "", {Named(0x1E8, 0x3EE), Named(0x168, 0x36E)},
                      {"PnP 01:01.02 0x168 0x168,0x36E", "0x1E8 0x1E8,0x3EE"}, {}, {}, ""},
        DiscoveryCase{"a named channel whose control port a serial port at 0x3E8 holds",
                      {}, {}, kSerialAt3E8, {Named(0x1E8, 0x3EE)}, {}, {}, {},
                      "--channel 0x1E8 is refused: its ports 0x1E8-0x1EF, 0x3EE are not all free: serial holds one"},
        DiscoveryCase{"a named channel over part of a card's",
                      {kJmb368}, {}, "", {Named(0xD004, 0xD100)},
                      {"PCI 03:00.0 #1 0xD000,0xD012 nIEN", "PCI 03:00.0 #2 0xD020,0xD032 nIEN"}, {}, {},
                      "--channel 0xD004 is refused"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, and must be unique in the
        // suite, so two descriptions must differ in more than punctuation. The cast is needed
        // because isalnum is undefined for negative char values.
        std::string name;
        for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Four cards with two channels each and the legacy pair make 10; the list holds 8, so 2 are left
// out.
TEST(Discovery, ChannelsPastTheListsRoomAreCountedAndTold) {
    SystemTree tree;
    for (int card = 0; card < 4; ++card) {
        PciFixture f = kJmb368;
        // Gives buses 03 to 06. The fixed "0" before the number allows one digit only.
        f.address = "0000:0" + std::to_string(card + 3) + ":00.0";
        // Steps of 0x100 keep the cards apart, as each one's channel blocks end at base + 0x33.
        const unsigned base = 0xA000 + 0x100 * static_cast<unsigned>(card);
        f.resource = IoBars(base, base + 0x10, base + 0x20, base + 0x30);
        tree.Add(f);
    }
    host::RootedSystemFiles files(tree.Root());
    const ide::DiscoveredChannels found = ide::DiscoverChannels(files, ide::PortClaims::Parse("0000-001f : dma1\n"), {});
    EXPECT_EQ(found.channels.Count(), ide::kMaxChannels);
    EXPECT_EQ(found.channels.LeftOut(), 2u);
    // The 2 and the 8 are written out and must follow a change of kMaxChannels. The text is
    // searched without Flat, so the phrase has to stand on one line.
    EXPECT_NE(found.Notice().find("2 more IDE channels were found than the list's 8"), std::string::npos)
        << found.Notice();
}

// What comes from the files reaches the terminal as printable text only.
TEST(Discovery, NamesFromTheFilesAreShownAsPrintableText) {
    SystemTree tree;
    // A disabled device is reported by name, which brings the escape character from the folder's
    // name into the notice.
    tree.Add(PnpFixture{"01:\x1b[2J", "PNP0600\n", "state = disabled\n"});
    tree.Add(PciFixture{"0000:00:1f.2", "0x8086", "0x2922", "0x010601", {}, ""});
    host::RootedSystemFiles files(tree.Root());
    const ide::DiscoveredChannels found = ide::DiscoverChannels(files, ide::PortClaims::Parse(""), {});
    // Only the escape character is replaced, by a question mark; the printable "[2J" after it
    // stays.
    EXPECT_NE(found.Notice().find("PnP IDE device 01:?[2J is not taken"), std::string::npos) << found.Notice();
    EXPECT_EQ(found.Notice().find('\x1b'), std::string::npos);
}

TEST(RootedSystemFiles, ReadsRegularFilesWithinTheirLimitAndNamesLinks) {
    SystemTree tree;
    tree.Write("/sys/a", "12345");
    tree.Link("/sys/driver", "../bus/pci/drivers/pata_via/");
    // Needs the /sys folder that the first Write made, as mkfifo makes no parents.
    ASSERT_EQ(::mkfifo((tree.Root() + "/sys/fifo").c_str(), 0600), 0);
    host::RootedSystemFiles files(tree.Root());
    EXPECT_EQ(files.Read("/sys/a", 5), "12345");
    // The limit is inclusive, and a longer file gives nothing at all, not its first 4 bytes.
    EXPECT_EQ(files.Read("/sys/a", 4), std::nullopt);
    EXPECT_EQ(files.Read("/sys/fifo", 100), std::nullopt);  // and no wait for a writer
    EXPECT_EQ(files.Read("/sys/none", 100), std::nullopt);
    // Compared in order, so List must sort: a folder's own order is unspecified. Links and FIFOs
    // are listed too, although Read refuses the FIFO.
    EXPECT_EQ(files.List("/sys"), (std::vector<std::string>{"a", "driver", "fifo"}));
    EXPECT_EQ(files.List("/none"), std::vector<std::string>{});
    // The target's last part, without its trailing slash, and without the target having to exist.
    EXPECT_EQ(files.LinkName("/sys/driver"), "pata_via");
    EXPECT_EQ(files.LinkName("/sys/a"), std::nullopt);
}

}  // namespace
