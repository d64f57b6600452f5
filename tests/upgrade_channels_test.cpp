// Drives on IDE channels beyond the legacy pair: a PCI IDE card in native
// mode, a sound card's Plug and Play IDE port, ports the user named. Whole
// runs on the simulated PC, its channels found from its own sysfs and
// procfs as on the real PC; the list and the keys, and the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ide/named_channel.h"
#include "support/old_firmware_drive.h"
#include "support/program_run.h"

namespace {

using Json = nlohmann::json;

// Each test builds a simulated PC, gives it extra channels, drives and a scripted key, runs the
// whole program on it and then reads back what the run left: the screen transcript, the chip
// contents, the channel's command counts, the port trace or the JSON record. Discovery comes
// before the run, because the run takes the channel list that discovery returns; tests that name
// ports or inspect the findings call it themselves, the others hand the PC over whole. Positions
// count two to a channel with the legacy pair first, so the first added channel holds positions 4
// and 5. The search tests check the opposite outcome: a channel that is refused leaves the list at
// the legacy pair.
const sim::ChannelSpec kPciPrimary = sim::channel::Pci("0000:03:00.0", 1, 0xD000, 0xD008);
// The last argument is the base of the control block, not the Device Control port itself, which
// lies two above it: 0xD018 here appears in the record as 0xD01A. The sound card and ISA specs
// give the control port directly.
const sim::ChannelSpec kPciSecondary = sim::channel::Pci("0000:03:00.0", 2, 0xD010, 0xD018);
const sim::ChannelSpec kSoundCard = sim::channel::Pnp("01:01.00", 0x168, 0x36E);
const sim::ChannelSpec kIsa = sim::channel::Isa(0x1E8, 0x3EE);

// Position is channel index times two, plus one for the slave. The legacy channels 0 and 1 take 0
// to 3, so channel 2's master is 4.
constexpr int kFirstChannelMaster = 4;

// The parse result is dereferenced unchecked, so the text must be one the parser accepts.
std::vector<ide::IdeChannel> Named(const char* text) { return {*ide::ParseNamedChannel(text).channel}; }

struct ChannelCase {
    const char* what;
    sim::ChannelSpec channel;
    // Empty where discovery finds the channel by itself; the ISA channel must be named or it would
    // not be listed.
    std::vector<ide::IdeChannel> named;
    const char* listLine;
    // The expected interrupt state, both as the run leaves it and for the commands sent on the
    // way.
    bool masked;
};

TEST(ChannelUpgrade, PassesOnEachKindOfChannelWithTheInterruptMaskedOnlyOnAPciOne) {
    const ChannelCase cases[] = {
        {"a PCI card", kPciPrimary, {}, "\n4 : PCI 03:00.0 #1 Master :  ATAPI-CDROM-DRIVE-73KV", true},
        {"a sound card", kSoundCard, {}, "\n4 : PnP 01:01.00 0x168 Master :  ATAPI-CDROM-DRIVE-73KV", false},
        {"ports the user named", kIsa, Named("0x1e8,0x3ee"), "\n4 : 0x1E8  Master :  ATAPI-CDROM-DRIVE-73KV",
         false},
    };
    const test::TestImage image(1000);
    for (const ChannelCase& c : cases) {
        // A fresh PC for each case, so the command counts and the chip contents belong to that
        // case alone.
        sim::Pc pc(sim::PcSetup{}
                       .Channel(c.channel)
                       .At(0, sim::device::AtaDisk())
                       .At(kFirstChannelMaster, test::OldFirmwareDrive("W29EE011P"))
                       .KeyAtPrompt('4'));
        pc.trace.SetRecording(false);
        const test::ProgramRun run =
            test::RunProgramOn(pc.platform, image.Image(), {"73KV"}, pc.Discover(c.named).channels);
        const std::string& screen = pc.screen.Transcript();
        ASSERT_EQ(run.status, 0) << c.what << "\n" << screen;
        EXPECT_NE(screen.find(c.listLine), std::string::npos) << c.what << "\n" << screen;
        // Three channels make six positions, hence keys 0 to 5.
        EXPECT_NE(screen.find("Please Choice 0,1,2,3,4,5 to flash"), std::string::npos) << c.what;
        const auto& contents = pc.ChipAs<sim::JedecFlashChip>(kFirstChannelMaster).Contents();
        // Compares as many bytes as the image has; the chip must hold at least that many, and what
        // lies beyond them is not checked.
        EXPECT_TRUE(std::equal(image.Bytes().begin(), image.Bytes().end(), contents.begin())) << c.what;
        EXPECT_EQ(pc.Drive(kFirstChannelMaster).LeaveCommands(), 1) << c.what;
        // Every command reached the card's channel with the drive's
        // interrupt masked; the legacy pair's Device Control stays untouched.
        sim::IdeChannel& card = pc.Channel(2);
        EXPECT_EQ(card.InterruptMasked(), c.masked) << c.what;
        // The state read above shows only how the run ended. The count also catches a command sent
        // before masking or after an early unmasking. On the other kinds the unmasked count must
        // equal all commands to both drives.
        if (c.masked) EXPECT_EQ(card.UnmaskedCommands(), 0u) << c.what;
        else EXPECT_EQ(card.UnmaskedCommands(), card.CommandsTo(0).size() + card.CommandsTo(1).size()) << c.what;
        EXPECT_FALSE(pc.Channel(0).InterruptMasked()) << c.what;
        EXPECT_FALSE(pc.Channel(1).InterruptMasked()) << c.what;
        EXPECT_TRUE(pc.ProtocolFaults().empty()) << c.what;
    }
}

// Eight channels give sixteen positions, keys 0 to 9 then A to F; a ninth
// is left out, and the list says so. The list is drawn on a clean screen
// under the title and, with the prompt, fits 80 x 25.
class SixteenPositions : public ::testing::Test {
protected:
    static sim::PcSetup EightChannels() {
        sim::PcSetup setup;
        // Seven cards on top of the legacy pair make nine channels, one more than the list takes.
        for (std::uint16_t card = 0; card < 7; ++card) {
            // The bases are 0x100 apart, from 0xC000 for card 0 to 0xC600 for card 6, so no two
            // cards share ports.
            const auto base = static_cast<std::uint16_t>(0xC000 + 0x100 * card);
            char address[16];
            // The bus number is card plus one and the format has room for a single digit, so the
            // loop must stay below nine cards.
            std::snprintf(address, sizeof address, "0000:0%u:00.0", static_cast<unsigned>(card + 1));
            setup.Channel(sim::channel::Pci(address, 1, base, base + 0x08));
        }
        return setup;
    }
};

// C is position 12, the master of channel 6. Less the two legacy channels that is card 4, on bus
// 05. F is position 15, the slave of channel 7 on bus 06, and the card on bus 07 is the one left
// out.
TEST_F(SixteenPositions, LettersChooseThePositionsPastNineInEitherCase) {
    for (const int key : {'C', 'c'}) {
        sim::Pc pc(EightChannels().At(12, test::OldFirmwareDrive("W29EE011P")).KeyAtPrompt(key));
        pc.trace.SetRecording(false);
        const test::TestImage image(300);
        ASSERT_EQ(test::RunProgramOn(pc, image.Image(), {"73KV"}).status, 0) << pc.screen.Transcript();
        EXPECT_EQ(pc.ChipAs<sim::JedecFlashChip>(12).Contents()[0], image.Bytes()[0]);
        const std::string& screen = pc.screen.Transcript();
        EXPECT_NE(screen.find("\nC : PCI 05:00.0 #1 Master :  ATAPI-CDROM-DRIVE-73KV"), std::string::npos) << screen;
        EXPECT_NE(screen.find("\nF : PCI 06:00.0 #1 Slave  :  Doesn't exist "), std::string::npos) << screen;
        EXPECT_NE(screen.find("Please Choice 0-9,A-F to flash or press ESC to abort : "), std::string::npos);
        EXPECT_NE(screen.find("1 more IDE channel found is not listed"), std::string::npos) << screen;
    }
}

// The screen as it stands when the user's key at the prompt is read.
class ScreenAtTheKey final : public platform::Keyboard {
public:
    // Keeps references only, so the keyboard and the screen must outlive this object.
    ScreenAtTheKey(platform::Keyboard& keys, const sim::ScreenModel& screen) : keys_(keys), screen_(screen) {}
    bool KeyWaiting() override { return keys_.KeyWaiting(); }
    bool WaitForKey(std::uint32_t ms) override { return keys_.WaitForKey(ms); }
    int ReadKey() override { return keys_.ReadKey(); }
    int ReadKeyEcho() override {
        // The rows are copied before the read is passed on, so nothing that follows the key can
        // alter them. Each call appends 25 more, so a total of 25 also shows that the prompt read
        // one key.
        for (int row = 0; row < 25; ++row) rows.push_back(screen_.Row(row));
        return keys_.ReadKeyEcho();
    }
    std::vector<std::string> rows;

private:
    platform::Keyboard& keys_;
    const sim::ScreenModel& screen_;
};

TEST_F(SixteenPositions, TheListAndThePromptFitTheScreenUnderTheTitle) {
    sim::Pc pc(EightChannels().KeyAtPrompt(platform::kKeyEsc));
    pc.trace.SetRecording(false);
    ScreenAtTheKey keyboard(pc.keyboard, pc.screen);
    // Built by hand so that the wrapping keyboard takes the place of the PC's own; every other
    // part is still the PC's.
    platform::Platform platform{pc.trace, pc.screen, keyboard,  pc.machine, pc.machine,
                                pc.process, pc.heap, pc.files, &pc.records};
    test::RunProgramOn(platform, test::TestImage(300).Image(), {"73KV"}, pc.Discover().channels);
    const std::vector<std::string>& rows = keyboard.rows;
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0].substr(0, 6), "#~~~~~");
    EXPECT_NE(rows[1].find("CDROM Firmware Upgrade Program"), std::string::npos);
    // Sixteen positions from row 4 end at row 19, which leaves row 20 for the notice and row 21
    // for the prompt. The expected rows carry no trailing blanks, unlike the transcript text.
    EXPECT_EQ(rows[4], "0 : IDE #1         Master :  Doesn't exist");
    EXPECT_EQ(rows[19], "F : PCI 06:00.0 #1 Slave  :  Doesn't exist");
    EXPECT_EQ(rows[20].substr(0, 39), "1 more IDE channel found is not listed:");
    EXPECT_EQ(rows[21], "Please Choice 0-9,A-F to flash or press ESC to abort :");
}

TEST(ChannelPrompt, ListsEveryKeyUpToTenPositionsAndRangesPastThem) {
    const struct {
        int cards;
        // One card gives 6 positions and three give 10, the last count listed key by key. Four
        // give 12, so the letters run from A to B.
        const char* keys;
    } cases[] = {{1, "0,1,2,3,4,5 "}, {3, "0,1,2,3,4,5,6,7,8,9 "}, {4, "0-9,A-B "}};
    for (const auto& c : cases) {
        sim::PcSetup setup;
        for (int card = 0; card < c.cards; ++card) {
            // Each card gets sixteen ports with its control port at offset 0x0E: card 3 has 0xC030
            // and 0xC03E.
            const auto base = static_cast<std::uint16_t>(0xC000 + 0x10 * card);
            setup.Channel(sim::channel::Pnp("00:0" + std::to_string(card), base, base + 0x0E));
        }
        sim::Pc pc(setup.Key(sim::KeyOnText(platform::kKeyEsc, "Please Choice")));
        test::RunProgramOn(pc, test::TestImage(300).Image(), {"73KV", "--verify"});
        EXPECT_NE(pc.screen.Transcript().find(std::string("Please Choice ") + c.keys + "to verify"), std::string::npos)
            << c.cards << "\n" << pc.screen.Transcript();
    }
}

TEST(ChannelRecord, EachPositionSaysItsChannelWhereTheRunHadMoreThanTheLegacyPair) {
    sim::Pc pc(sim::PcSetup{}
                   .Channel(kPciSecondary)
                   .Channel(kSoundCard)
                   .At(kFirstChannelMaster, test::OldFirmwareDrive("W29EE011P"))
                   .KeyAtPrompt('4'));
    pc.trace.SetRecording(false);
    ASSERT_EQ(test::RunProgramOn(pc, test::TestImage(300).Image(), {"73KV", "--log", "shop.log"}).status, 0);
    const std::string text = pc.log.Text("shop.log");
    // Skips the record's first line and parses the rest, which must be a single JSON document or
    // the parse throws.
    const Json end = Json::parse(text.substr(text.find('\n') + 1));
    const Json& positions = end["positions"];
    ASSERT_EQ(positions.size(), 8u);
    EXPECT_EQ(positions[0]["label"], "IDE #1 Master");
    // The whole object is compared, so a missing or an extra field fails as well as a wrong value.
    EXPECT_EQ(positions[0]["channel"], Json({{"kind", "legacy"},
                                             {"name", "IDE #1"},
                                             {"source", nullptr},
                                             {"command_block", "0x1F0"},
                                             {"control", "0x3F6"},
                                             {"interrupt_masked", false}}));
    // The number after the address is the card's own channel number, so it reads #2 although this
    // is the only channel the card has here.
    EXPECT_EQ(positions[4]["label"], "PCI 03:00.0 #2 Master");
    EXPECT_EQ(positions[4]["kind"], "cd-rom");
    EXPECT_EQ(positions[4]["channel"], Json({{"kind", "pci"},
                                             {"name", "PCI 03:00.0 #2"},
                                             {"source", "0000:03:00.0"},
                                             {"command_block", "0xD010"},
                                             {"control", "0xD01A"},
                                             {"interrupt_masked", true}}));
    EXPECT_EQ(positions[7]["label"], "PnP 01:01.00 0x168 Slave");
    EXPECT_EQ(positions[7]["channel"]["source"], "01:01.00 PNP0600");
    EXPECT_EQ(positions[7]["channel"]["command_block"], "0x168");
    EXPECT_EQ(end["drive"]["position"], 4);
}

// The refusals and the held ports on the simulated PC: the channel search
// reads the PC's own sysfs and procfs, and a channel it does not take never
// sees a port access.
struct NotTakenCase {
    const char* what;
    sim::PcSetup setup;
    std::vector<ide::IdeChannel> named;
    const char* notice;  // a part of what standard error is told
};

TEST(ChannelSearch, AChannelNotTakenOrHeldIsNeitherListedNorTouched) {
    // The user presses 4, which names no position here: the prompt comes
    // again, and the input ends.
    const sim::PcSetup drive =
        sim::PcSetup{}.At(kFirstChannelMaster, test::OldFirmwareDrive("W29EE011P")).KeyAtPrompt('4');
    // Works on a copy of the base setup, so every case keeps the same drive and key and differs
    // only in its channels and claims.
    const auto with = [&](std::vector<sim::ChannelSpec> channels, std::vector<sim::PortClaimSpec> claims = {}) {
        sim::PcSetup setup = drive;
        setup.channels = std::move(channels);
        setup.claims = std::move(claims);
        return setup;
    };
    const NotTakenCase cases[] = {
        {"a card whose driver is bound", with({kPciPrimary.Driver("pata_jmicron")}), {}, "pata_jmicron"},
        {"an IT8212 in its RAID mode", with({kPciPrimary.Ids(0x1283, 0x8212).ConfigByte(0x50, 0x01)}), {},
         "RAID (smart) mode"},
        {"a card whose I/O space is off", with({kPciPrimary.IoDisabled()}), {}, "I/O space is switched off"},
        {"a card powered down", with({kPciPrimary.PowerState("D3hot")}), {}, "powered down"},
        {"a sound card's port left off", with({kSoundCard.Inactive()}), {}, "not active"},
        {"a sound card's port a driver holds", with({kSoundCard.Driver("ide_pnp")}), {}, "ide_pnp"},
    };
    for (const NotTakenCase& c : cases) {
        sim::Pc pc(c.setup);
        const ide::DiscoveredChannels found = pc.Discover(c.named);
        EXPECT_TRUE(found.channels.LegacyOnly()) << c.what;
        EXPECT_NE(found.Notice().find(c.notice), std::string::npos) << c.what << ": " << found.Notice();
        const test::ProgramRun run =
            test::RunProgramOn(pc.platform, test::TestImage(300).Image(), {"73KV"}, found.channels);
        // The 4 is turned down and no further key comes, so the run ends with this status rather
        // than flashing.
        EXPECT_EQ(run.status, 241) << c.what;
        EXPECT_NE(pc.screen.Transcript().find("Please Choice 0,1,2,3 to flash"), std::string::npos) << c.what;
        // Recording stays on in this test, since the loop needs the accesses. The same PC served
        // discovery and the run, so both are covered.
        for (const sim::PortTrace::Access& access : pc.trace.Accesses()) {
            // The ranges are the card's blocks from 0xD000 up, the sound card's eight command
            // ports 0x168 to 0x16F, and its control port 0x36E.
            ASSERT_FALSE(access.port >= 0xD000 || (access.port >= 0x168 && access.port < 0x170) ||
                         access.port == 0x36E)
                << c.what << ": port " << std::hex << access.port;
        }
    }
}

TEST(ChannelSearch, AChannelTheUserNamesOnPortsAnotherDeviceHoldsIsRefusedBeforeAnyPort) {
    // A serial port at 0x3E8 holds 0x3EE, the control port a sound card's
    // jumpers put its channel's beside 0x1E8.
    sim::Pc pc(sim::PcSetup{}.Channel(kIsa).Claim({0x3E8, 0x3EF, "serial"}));
    const ide::DiscoveredChannels found = pc.Discover(Named("0x1e8,0x3ee"));
    EXPECT_TRUE(found.channels.LegacyOnly());
    EXPECT_NE(found.namedChannelRefusal.find("serial holds one"), std::string::npos) << found.namedChannelRefusal;
    // Unnamed, the plain ISA channel is found by no one.
    EXPECT_TRUE(sim::Pc(sim::PcSetup{}.Channel(kIsa)).Discover().channels.LegacyOnly());
    // No program is run on this PC, so the zero shows that discovery and the refusal did without
    // any port access.
    EXPECT_EQ(pc.machine.PortAccesses(), 0u);
}

}  // namespace
