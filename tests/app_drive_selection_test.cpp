/*
 * Runs the upgrader's drive search on a simulated PC and compares the screen text, the commands
 * each drive received and the state the upgrader keeps. Start builds a PC from a setup of drives
 * and timed keys and constructs the upgrader on it; a test then calls SelectDrive, and some go on
 * to RetryDrives or destroy the upgrader to watch its way out. Expected text is put together from
 * kProbeLines, ListLines and a prompt, so a change of wording must be made there too. The fixture
 * destroys the upgrader before the PC under it, and checks each PC for protocol faults when done
 * with it.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/firmware_upgrader.h"
#include "sim/pc.h"
#include "tests/ide_scripted_task_file.h"
#include "support/program_run.h"
#include "timing/tick_countdown.h"
#include "support/ide_channels.h"

namespace {

namespace device = sim::device;
using test::Squeeze;

using test::kPrimary;
using test::kSecondary;
// The ATA PACKET command. The same value written to the Drive/Head register selects a master, so
// 0xA0 in a trace means one thing at register 7 and another at register 6.
constexpr std::uint8_t kPacket = 0xA0;
// Starts with a line break and ends without one: the echoed key follows on the same line, and a
// repeated prompt begins a new one.
const std::string kPrompt = "\nPlease Choice 0,1,2,3 to flash or press ESC to abort : ";
// The trailing spaces pad both names to one width and are part of the compared text; a result such
// as "ok." is printed right after them.
const std::string kProbeLines =
    "\nCheck IDE #2 Slave   \nCheck IDE #2 Master  \nCheck IDE #1 Slave   \nCheck IDE #1 Master  ";

// The list as written, position 0 first; "" for a position not present.
std::string ListLines(const std::array<std::string, 4>& models) {
    // Each label ends in a space and the loop adds another, so two spaces stand between the colon
    // and the model.
    static const std::array<std::string, 4> labels = {"0 : IDE #1 Master : ", "1 : IDE #1 Slave  : ",
                                                      "2 : IDE #2 Master : ", "3 : IDE #2 Slave  : "};
    std::string lines;
    // The model is taken as it is shown, padding included; the text for an absent drive has a
    // trailing space of its own.
    for (int p = 0; p < 4; ++p) lines += "\n" + labels[p] + " " + (models[p].empty() ? "Doesn't exist " : models[p]);
    return lines;
}

std::uint8_t Attribute(std::uint8_t color) {
    return sim::ScreenModel::MakeAttribute(color, platform::Background::Black);
}

// A simulated PC with the upgrader constructed on it, as the entry leaves it
// before the drive search.
class DriveSelection : public ::testing::Test {
protected:
    // May be called again within one test: the PC of the case before is checked for faults first,
    // then replaced.
    void Start(const sim::PcSetup& setup) {
        // The countdown outlives a fixture, so a value left by an earlier run would otherwise
        // carry over into this one.
        timing::TickCountdown = 0;
        if (pc) CheckNoProtocolFaults();
        // The upgrader has to go before the assignment below destroys the PC it was built on.
        upgrader.reset();
        pc = std::make_unique<sim::Pc>(setup);
        upgrader = std::make_unique<app::FirmwareUpgrader>(pc->platform, image);
        // Leaves out of the trace whatever the construction did, so a test sees only the traffic
        // of its own calls.
        pc->trace.Clear();
    }
    // Covers the last PC of a test; Start has already covered those before it.
    void TearDown() override {
        if (pc) CheckNoProtocolFaults();
    }
    // Leaves the upgrader null, so a test cannot use it afterwards. The upgrader's destructor can
    // still send commands, which is why it runs before the faults are read.
    void CheckNoProtocolFaults() {
        upgrader.reset();  // its way out is checked too
        EXPECT_EQ(pc->ProtocolFaults(), std::vector<std::string>{});
    }
    const std::string& Transcript() const { return pc->screen.Transcript(); }
    // Starts at the first upgrade prompt. Without that prompt find gives npos and substr throws,
    // so the test fails; the prompts of the other tasks are not found by this.
    std::string AfterList() const { return Transcript().substr(Transcript().find(kPrompt)); }
    // Commands each position received since the upgrader was made.
    std::vector<std::uint8_t> Commands(ide::IdePosition position) const {
        // The recorded commands are cut at the count in commandsBefore, which must not exceed the
        // number recorded.
        std::vector<std::uint8_t> commands = pc->CommandsTo(position);
        commands.erase(commands.begin(), commands.begin() + static_cast<long>(commandsBefore[position]));
        return commands;
    }

    // Declared before the image that is made from it, since members are initialised in order of
    // declaration.
    test::TestImage bytes{1024};
    app::FirmwareImage image = bytes.Image();
    // Declared before the upgrader, so that it is destroyed after it.
    std::unique_ptr<sim::Pc> pc;
    std::unique_ptr<app::FirmwareUpgrader> upgrader;
    // Zero means that Commands gives the whole record; a test that wants only what follows some
    // point stores the counts there.
    std::array<std::size_t, 4> commandsBefore{};
};

// INQUIRY's vendor field of 8 characters and product field of 16 joined: "ATAPI-CD" and
// "ROM-DRIVE-73KV" padded with two spaces, 24 in all.
const std::string kTargetModel = "ATAPI-CDROM-DRIVE-73KV  ";

TEST_F(DriveSelection, ProbesThreeToZeroListsZeroToThreeAndTakesTheChosenDriveIntoFlashMode) {
    // The disk and the tape are there to be passed over: neither is a CD-ROM drive, so both must
    // be listed like the empty position 2.
    Start(sim::PcSetup{}
              .At(0, device::AtaDisk())
              .At(1, device::Atapi(1, "TAPE", "STREAMER", "1.0"))
              .At(3, device::TargetDrive())
              .KeyAtPrompt('3'));
    EXPECT_EQ(upgrader->SelectDrive(), 1);
    EXPECT_EQ(Transcript(), kProbeLines + ListLines({"", "", "", kTargetModel}) + kPrompt + "3" + "\nok." +
                                "\nDevice : " + kTargetModel + "\nFirmware version : 73KV");
    // A segment is a stretch of text in one attribute. Everything up to the echoed key stays in
    // colour 15, and only the result and the drive's identity change it.
    const std::vector<sim::ScreenModel::Segment> colours = {
        {Attribute(15), kProbeLines + ListLines({"", "", "", kTargetModel}) + kPrompt + "3"},
        {Attribute(10), "\nok."},
        {Attribute(11), "\nDevice : " + kTargetModel + "\nFirmware version : 73KV"},
    };
    // Has to stop the test on a mismatch, because the loop indexes the screen's segments by the
    // expected count.
    ASSERT_EQ(pc->screen.Segments().size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        EXPECT_EQ(pc->screen.Segments()[i].attribute, colours[i].attribute) << i;
        EXPECT_EQ(pc->screen.Segments()[i].text, colours[i].text) << i;
    }

    EXPECT_EQ(upgrader->channel.commandBase, kSecondary);
    // 0xA0 with bit 4 set selects the slave; together with the secondary base that is position 3.
    EXPECT_EQ(upgrader->driveSelect, 0xB0);
    EXPECT_EQ(upgrader->drive->BasePort(), kSecondary);
    EXPECT_EQ(std::string(upgrader->driveInfo.model), kTargetModel);
    EXPECT_EQ(upgrader->takenPosition, 3);
    EXPECT_TRUE(upgrader->takenPositionChecked);
    // One bit for each position, 1 << position, so position 3 gives 0b1000.
    EXPECT_EQ(upgrader->flashEntryPositions, 0b1000);
    EXPECT_TRUE(pc->Drive(3).InFlashMode());

    // Probe, second inquiry, disc stop, flash-mode entry: the vendor command
    // goes to the chosen drive alone.
    EXPECT_EQ(Commands(3), (std::vector<std::uint8_t>{kPacket, kPacket, kPacket, sim::TargetDrive::kEnterFlashMode}));
    // 0x1B is START STOP UNIT, the disc stop. It is the last packet, so the disc was told to stop
    // before the vendor command went out.
    EXPECT_EQ(pc->Atapi(3).Packets().back()[0], 0x1B);
    // The empty position and the two devices of other kinds each get the probe's one PACKET and
    // nothing after it.
    for (ide::IdePosition p : {0, 1, 2}) EXPECT_EQ(Commands(p), std::vector<std::uint8_t>{kPacket}) << p;
}

TEST_F(DriveSelection, EachProbeSelectsItsDeviceBeforeItsChannelIsAsked) {
    Start(sim::PcSetup{}.At(0, device::AtaDisk()).At(2, device::TargetDrive()).KeyAtPrompt('2'));
    ASSERT_EQ(upgrader->SelectDrive(), 1);
    std::string selects;
    for (const auto& a : pc->trace.Accesses()) {
        // Register 6 of a channel is Drive/Head, so only the writes that select a device pass this
        // filter.
        if (a.op != sim::PortTrace::Op::Out8 || (a.port != kPrimary + 6 && a.port != kSecondary + 6)) continue;
        char item[16];
        std::snprintf(item, sizeof item, "%X=%02X ", a.port, a.value);
        selects += item;
    }
    // Four selects for the probes of positions 3, 2, 1 and 0, then a fifth for the chosen position
    // 2. That last one is needed because the probing ended on the primary channel's master.
    EXPECT_EQ(selects, "176=B0 176=A0 1F6=B0 1F6=A0 176=A0 ");
    // Between the selects, each inquiry ran on the channel just selected.
    EXPECT_EQ(pc->trace.TaskFileWrites(kPrimary, {7}), "Command=A0 Command=A0");
    // Two probes, then the second inquiry and the disc stop for the chosen drive, then its
    // flash-mode entry. The primary channel sees its two probes only.
    EXPECT_EQ(pc->trace.TaskFileWrites(kSecondary, {7}), "Command=A0 Command=A0 Command=A0 Command=A0 Command=80");
}

// One drive to be chosen at position 1 and what must come of it. A result of 1 means that it
// passes and enters flash mode; any other result comes with a message and no entry.
struct CheckCase {
    const char* name;
    sim::DeviceSpec drive;
    std::int16_t result;
    std::string listed;   // the model text as the list shows it
    // Points into strings local to the test, which must outlive the cases.
    const char* message;  // after the echoed key when the check fails
};

TEST_F(DriveSelection, ModelAndVersionAreCheckedBeforeAnythingIsSentToTheDrive) {
    const std::string kIdWrong = "\nDrive ID is wrong!";
    const std::string kVersionWrong = "\nDrive version is wrong!";
    // Together the cases fix how far each check reaches. "ATAPI-CDROM-DRIVE" must match in exact
    // case: one letter short fails, while "XYZ" after it passes. Of the version, characters one,
    // two and four must be 7, 3 and V. Texts holding a NUL are given with their length, since a
    // plain literal would end at the NUL.
    const CheckCase cases[] = {
        {"more after the model text", device::TargetDrive().Model("ATAPI-CD", "ROM-DRIVEXYZ"), 1,
         "ATAPI-CDROM-DRIVEXYZ    ", ""},
        {"third version character differs", device::TargetDrive().Revision("73XV"), 1, kTargetModel, ""},
        {"model in other case", device::TargetDrive().Model("atapi-cd", "rom-drive-73kv"), -1,
         "atapi-cdrom-drive-73kv  ", kIdWrong.c_str()},
        {"model too short", device::TargetDrive().Model("ATAPI-CD", std::string("ROM-DRIV\0", 9)), -1,
         "ATAPI-CDROM-DRIV", kIdWrong.c_str()},
        {"first version character", device::TargetDrive().Revision("83KV"), -5, kTargetModel, kVersionWrong.c_str()},
        {"second version character", device::TargetDrive().Revision("74KV"), -5, kTargetModel, kVersionWrong.c_str()},
        {"fourth version character", device::TargetDrive().Revision("73KW"), -5, kTargetModel, kVersionWrong.c_str()},
        {"three-character version", device::TargetDrive().Revision(std::string("73K\0", 4)), -5, kTargetModel,
         kVersionWrong.c_str()},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(sim::PcSetup{}.At(0, device::AtaDisk()).At(1, c.drive).KeyAtPrompt('1'));
        EXPECT_EQ(upgrader->SelectDrive(), c.result);
        // A passing case is expected to show its revision unchanged, so it must use printable
        // characters only.
        const std::string shown = c.result == 1 ? "\nok.\nDevice : " + c.listed + "\nFirmware version : " +
                                                      c.drive.atapi.revision
                                                : c.message;
        EXPECT_EQ(Transcript(), kProbeLines + ListLines({"", c.listed, "", ""}) + kPrompt + "1" + shown);
        // The position is taken before the checks, so it is set even when they fail;
        // takenPositionChecked alone tells whether the drive passed.
        EXPECT_EQ(upgrader->takenPosition, 1);
        EXPECT_EQ(upgrader->takenPositionChecked, c.result == 1);
        if (c.result == 1) {
            EXPECT_TRUE(pc->Drive(1).InFlashMode());
            continue;
        }
        EXPECT_EQ(pc->screen.Segments().back().attribute, Attribute(15));
        EXPECT_EQ(Commands(1), (std::vector<std::uint8_t>{kPacket, kPacket}));  // no disc stop, no entry
        EXPECT_EQ(upgrader->flashEntryPositions, 0);
    }
}

// A drive's text could carry escape sequences that rewrite the screen or
// the terminal's settings; only its printable characters are shown as they
// are. The version's third character is not checked, so such a drive passes.
TEST_F(DriveSelection, ADrivesModelAndVersionReachTheScreenOnlyAsPrintableText) {
    Start(sim::PcSetup{}
              .At(1, device::TargetDrive().Model("ATAPI-CD", "ROM-DRIVE\x1b[2J\x7f\x80\xff").Revision("73\x1bV"))
              .KeyAtPrompt('1'));
    EXPECT_EQ(upgrader->SelectDrive(), 1);
    // Each unprintable byte becomes one "?", which keeps the width at 24: the escape byte is
    // replaced while "[2J" stays, and 7F, 80 and FF give the last three.
    const std::string shownModel = "ATAPI-CDROM-DRIVE?[2J???";
    EXPECT_EQ(Transcript(), kProbeLines + ListLines({"", shownModel, "", ""}) + kPrompt + "1" +
                                "\nok.\nDevice : " + shownModel + "\nFirmware version : 73?V");
}

// The identity fields keep, past a shorter text's end, what an earlier
// drive's longer one left there: the version check looks at the text alone.
TEST_F(DriveSelection, AVersionEndingBeforeItsFourthCharacterFailsWhateverAnEarlierDriveLeft) {
    // Position 3 is probed before 2, so "73KV" was read before the "73" of the drive that is
    // chosen. Looking past the NUL, a check could find the earlier V and pass.
    Start(sim::PcSetup{}
              .At(3, device::TargetDrive())
              .At(2, device::TargetDrive().Revision(std::string("73\0\0", 4)))
              .KeyAtPrompt('2'));
    EXPECT_EQ(upgrader->SelectDrive(), -5);
    EXPECT_EQ(AfterList(), kPrompt + "2\nDrive version is wrong!");
    EXPECT_EQ(Commands(2), (std::vector<std::uint8_t>{kPacket, kPacket}));
}

TEST_F(DriveSelection, OnlyADigitOfAPositionOrEscEndsThePrompt) {
    Start(sim::PcSetup{}
              .At(3, device::TargetDrive())
              .KeyAtPrompt('a')
              .KeyAtPrompt('4')
              .KeyAtPrompt('\r')
              .KeyAtPrompt('3'));
    EXPECT_EQ(upgrader->SelectDrive(), 1);
    // Four keys give four prompts, and the 3 added to the length is for the echoed "a", "4" and
    // "3". Enter leaves no text of its own, so two prompts follow each other there.
    EXPECT_EQ(AfterList().substr(0, 4 * kPrompt.size() + 3), kPrompt + "a" + kPrompt + "4" + kPrompt + kPrompt + "3");
}

// A run that writes nothing does not say it will flash; the upgrade's
// prompt is as it always was.
TEST_F(DriveSelection, ThePromptSaysWhatTheRunDoesWithTheChip) {
    // The three tasks differ in one word of the prompt; the probing and the list are the same for
    // each.
    const struct {
        app::Task task;
        std::string prompt;
    } cases[] = {
        {app::Task::Upgrade, kPrompt},
        {app::Task::Read, "\nPlease Choice 0,1,2,3 to read or press ESC to abort : "},
        {app::Task::Verify, "\nPlease Choice 0,1,2,3 to verify or press ESC to abort : "},
    };
    for (const auto& c : cases) {
        // The wrong key brings the prompt up twice, so its repetition is checked for the task's
        // wording as well.
        Start(sim::PcSetup{}.At(3, device::TargetDrive()).KeyAtPrompt('x').KeyAtPrompt(platform::kKeyEsc));
        // Set after construction, which is early enough because the prompt is written during
        // SelectDrive.
        upgrader->task = c.task;
        EXPECT_EQ(upgrader->SelectDrive(), -3);
        // Compares the whole transcript, since AfterList looks for the upgrade's wording only.
        EXPECT_EQ(Transcript(), kProbeLines + ListLines({"", "", "", kTargetModel}) + c.prompt + "x" + c.prompt);
    }
}

// A setup that ends the search without a drive taken, with the result and the text from the first
// prompt on.
struct EndCase {
    const char* name;
    sim::PcSetup setup;
    std::int16_t result;
    std::string afterList;
};

TEST_F(DriveSelection, EscTheEndOfInputOrAPositionWithoutCdromDriveTakesNoPosition) {
    // Esc and the end of input both give -3; a position without a CD-ROM drive gives -4. The last
    // case is the right model reporting device type 0, so the type alone keeps it out.
    const EndCase cases[] = {
        {"Esc", sim::PcSetup{}.At(3, device::TargetDrive()).KeyAtPrompt('x').KeyAtPrompt(platform::kKeyEsc), -3,
         kPrompt + "x" + kPrompt},
        {"end of input", sim::PcSetup{}.At(3, device::TargetDrive()), -3, kPrompt},
        {"empty position", sim::PcSetup{}.At(3, device::TargetDrive()).KeyAtPrompt('2'), -4, kPrompt + "2"},
        {"ATA disk", sim::PcSetup{}.At(0, device::AtaDisk()).At(3, device::TargetDrive()).KeyAtPrompt('0'), -4,
         kPrompt + "0"},
        {"ATAPI device of another type", sim::PcSetup{}.At(1, device::TargetDrive().DeviceType(0)).KeyAtPrompt('1'),
         -4, kPrompt + "1"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.setup);
        EXPECT_EQ(upgrader->SelectDrive(), c.result);
        EXPECT_EQ(AfterList(), c.afterList);
        // -1 stands for no position taken, unlike a failed check, which leaves the chosen position
        // here.
        EXPECT_EQ(upgrader->takenPosition, -1);
        EXPECT_EQ(upgrader->flashEntryPositions, 0);
        EXPECT_EQ(upgrader->channel.commandBase, kPrimary);  // the last position probed
        EXPECT_EQ(upgrader->driveSelect, 0xA0);
        for (ide::IdePosition p = 0; p < 4; ++p) EXPECT_LE(Commands(p).size(), 1u) << p;  // the probe alone
    }
}

TEST_F(DriveSelection, WithNoCdromDriveAnywhereEveryPositionReadsDoesntExist) {
    // The prompt comes up even with nothing to choose, and the disk's position is refused with -4
    // like an empty one.
    Start(sim::PcSetup{}.At(0, device::AtaDisk()).KeyAtPrompt('0'));
    EXPECT_EQ(upgrader->SelectDrive(), -4);
    EXPECT_EQ(Transcript(), kProbeLines + ListLines({}) + kPrompt + "0");
}

// Esc one second in is used up by the probe of position 3. Were it still waiting at the prompt,
// the result would be -3; instead the search goes on and takes position 1.
TEST_F(DriveSelection, EscWhileAProbedDriveStaysBusyEndsOnlyThatProbe) {
    Start(sim::PcSetup{}
              .At(3, device::TargetDrive().Inquiry(sim::InquiryFault::StaysBusy))
              .At(1, device::TargetDrive())
              .Key(sim::KeyAt(platform::kKeyEsc, 1'000'000'000))
              .KeyAtPrompt('1'));
    // The busy drive is polled for a long stretch of simulated time, and nothing here reads the
    // trace.
    pc->trace.SetRecording(false);
    EXPECT_EQ(upgrader->SelectDrive(), 1);
    const std::string listed = kProbeLines + ListLines({"", kTargetModel, "", ""});
    EXPECT_EQ(Transcript().substr(0, listed.size()), listed);
    EXPECT_LT(pc->machine.NowNs(), 10'000'000'000u);  // not the 66 s of the busy limit
}

// A keyboard that does something to the simulated PC as the user's key is
// read: takes the channel's drives away (the channel then reads 0xFF, as a
// cable pulled or a drive hung does), or asks the process to stop.
class KeyboardThatActs final : public platform::Keyboard {
public:
    // Keeps a reference to the inner keyboard, which must outlive this one. The action runs at
    // each echoed read, so it has to bear being repeated.
    KeyboardThatActs(platform::Keyboard& inner, std::function<void()> action)
        : inner_(inner), action_(std::move(action)) {}
    bool KeyWaiting() override {
        ++polls;
        return inner_.KeyWaiting();
    }
    // Passed on without counting: waiting here is what the prompt should do, and polls counts
    // KeyWaiting alone.
    bool WaitForKey(std::uint32_t ms) override { return inner_.WaitForKey(ms); }
    int ReadKey() override { return inner_.ReadKey(); }
    // The action comes first, so its effect is in place before the caller learns which key was
    // pressed.
    int ReadKeyEcho() override {
        action_();
        return inner_.ReadKeyEcho();
    }

    std::uint64_t polls = 0;

private:
    platform::Keyboard& inner_;
    std::function<void()> action_;
};

// The upgrader again, on a platform whose keyboard acts as the key is read.
class DriveSelectionWithKeyAction : public DriveSelection {
protected:
    // Call it after Start, whose PC it uses, and before SelectDrive. Only the keyboard differs
    // from the PC's own platform, so trace, screen and clock are read as in the other tests.
    void ActOnKey(std::function<void()> action) {
        upgrader.reset();
        keyboard = std::make_unique<KeyboardThatActs>(pc->keyboard, std::move(action));
        platform = std::make_unique<platform::Platform>(platform::Platform{
            pc->trace, pc->screen, *keyboard, pc->machine, pc->machine, pc->process, pc->heap, pc->files});
        upgrader = std::make_unique<app::FirmwareUpgrader>(*platform, image);
    }
    // The channel goes dead only when the key is read, so the probes have still found the drive.
    // Its eight ports from base then belong to a device whose status reads 0xFF.
    void Unplug(std::uint16_t base) {
        dead.Script(7, {0xFF});
        ActOnKey([this, base] { pc->machine.Claim(base, 8, dead); });
    }

    test::ScriptedTaskFile dead;
    // These members are destroyed before the base fixture's upgrader, which uses them; that is
    // sound because TearDown has already reset the upgrader by then.
    std::unique_ptr<KeyboardThatActs> keyboard;
    std::unique_ptr<platform::Platform> platform;
};

// Waiting for nothing but the user, the prompt lets the keyboard wait
// instead of polling it: a poll each microsecond kept a whole core busy.
TEST_F(DriveSelectionWithKeyAction, ThePromptWaitsForTheKeyWithoutPollingTheKeyboard) {
    // An empty position: the prompt's wait is the last the drive search does.
    Start(sim::PcSetup{}.At(3, device::TargetDrive()).Key(sim::KeyAt('2', 30'000'000'000)));
    ActOnKey([] {});
    EXPECT_EQ(upgrader->SelectDrive(), -4);
    // Shows that the wait really lasted until the key at 30 seconds.
    EXPECT_GE(pc->machine.NowNs(), 30'000'000'000u);
    // One poll each microsecond would make 30 million over that time; the limit leaves room for
    // the polls made while probing.
    EXPECT_LT(keyboard->polls, 10'000u) << "the keyboard was polled through the wait";
}

TEST_F(DriveSelectionWithKeyAction, AChosenDriveThatNoLongerAnswersGivesMinusTwoWithoutAMessage) {
    Start(sim::PcSetup{}.At(2, device::TargetDrive()).KeyAtPrompt('2'));
    Unplug(kSecondary);
    EXPECT_EQ(upgrader->SelectDrive(), -2);
    EXPECT_EQ(AfterList(), kPrompt + "2");
    // The choice is remembered although the checks never ran, and the flag below keeps the two
    // apart for RetryDrives.
    EXPECT_EQ(upgrader->takenPosition, 2);
    EXPECT_FALSE(upgrader->takenPositionChecked);
    EXPECT_EQ(upgrader->flashEntryPositions, 0);
    upgrader.reset();
}

TEST_F(DriveSelection, ADriveIgnoringTheFlashModeEntryIsNotDetected) {
    Start(sim::PcSetup{}.At(3, device::TargetDrive().IgnoringFlashEntry()).KeyAtPrompt('3'));
    EXPECT_EQ(upgrader->SelectDrive(), -2);
    // The message follows the echoed key directly, with no line break between. It also tells this
    // -2 from that of a drive which stopped answering, where nothing is printed.
    EXPECT_EQ(AfterList(), kPrompt + "3drive not detected.");
    EXPECT_EQ(pc->screen.Segments().back().attribute, Attribute(13));
    EXPECT_TRUE(upgrader->takenPositionChecked);
    EXPECT_EQ(upgrader->flashEntryPositions, 0b1000);  // sent, so it is taken out again on the way out
}

// Esc or a stop request while the chosen drive is still busy (its second
// INQUIRY, its disc stop) is the user's answer: SelectDrive gives Esc's
// result, and no vendor command goes to any drive.
TEST_F(DriveSelectionWithKeyAction, EscOrAStopRequestDuringTheChosenDrivesWaitsEndsLikeEscWithNoVendorCommand) {
    constexpr std::uint64_t kSecond = 1'000'000'000;
    const auto drive = device::TargetDrive();
    // The 1 lets the probe's INQUIRY through, so that the drive is listed and can be chosen; the
    // second one then stays busy.
    const struct {
        const char* name;
        sim::DeviceSpec chosen;
        bool stopRequest;  // otherwise Esc
    } cases[] = {
        {"Esc during the second INQUIRY", drive.Inquiry(sim::InquiryFault::StaysBusy, 1), false},
        {"stop request during the second INQUIRY", drive.Inquiry(sim::InquiryFault::StaysBusy, 1), true},
        {"Esc during the disc stop", drive.SpinDownNs(3 * kSecond), false},
        {"stop request during the disc stop", drive.SpinDownNs(3 * kSecond), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second drive of the model would show a vendor command sent to the wrong position.
        auto setup = sim::PcSetup{}.At(2, c.chosen).At(3, device::TargetDrive()).KeyAtPrompt('2');
        // The prompt shows within half a second; Esc comes a second later.
        if (!c.stopRequest) setup.Key(sim::KeyAt(platform::kKeyEsc, 3 * kSecond / 2));
        Start(setup);
        // Has to follow Start, which would replace the upgrader built here. The stop is requested
        // while the key is read, and the key still counts as the choice.
        if (c.stopRequest) ActOnKey([this] { pc->process.RequestStop(); });
        EXPECT_EQ(upgrader->SelectDrive(), -3);
        EXPECT_EQ(AfterList(), kPrompt + "2");
        EXPECT_EQ(upgrader->flashEntryPositions, 0);
        for (ide::IdePosition p : {2, 3}) {
            const auto& commands = Commands(p);
            EXPECT_EQ(std::count(commands.begin(), commands.end(), sim::TargetDrive::kEnterFlashMode), 0) << p;
        }
        // The disc stop alone lasts three seconds, so ending earlier proves that the wait was
        // broken off.
        EXPECT_LT(pc->machine.NowNs(), 3 * kSecond);  // cut short, not waited out
    }
}

TEST_F(DriveSelection, RetryDrivesSendsTheEntryToTheChosenCheckedDriveAloneAndItAnswers) {
    // The chosen drive misses its first entry; another drive of the model
    // sits on the same channel and must never be put into flash mode.
    Start(sim::PcSetup{}
              .At(0, device::AtaDisk())
              .At(2, device::TargetDrive().IgnoringFirstFlashEntries(1))
              .At(3, device::TargetDrive())
              .KeyAtPrompt('2'));
    ASSERT_EQ(upgrader->SelectDrive(), -2);
    pc->trace.Clear();
    const std::size_t transcriptBefore = Transcript().size();
    // From here on Commands gives only what the retry sends.
    commandsBefore = {pc->CommandsTo(0).size(), pc->CommandsTo(1).size(), pc->CommandsTo(2).size(),
                      pc->CommandsTo(3).size()};

    EXPECT_EQ(upgrader->RetryDrives(), 1);
    // The retry walks down from position 3 as the probing does, but stops at the first answer, so
    // the primary channel is not mentioned.
    EXPECT_EQ(Transcript().substr(transcriptBefore),
              "\nRetry ...\nCheck IDE #2 Slave   drive not detected.\nCheck IDE #2 Master  ok.");
    // Master selected, status 51 read (ready, with the error bit), the entry sent, busy while it
    // works, then the flash-mode status 70. There is no select of the slave: its line was printed
    // without touching it.
    EXPECT_EQ(Squeeze(pc->trace.TaskFile(kSecondary)),
              "DriveHead=A0 Status?51 SectorNumber=2A Command=80 Status?80+ Status?70");
    EXPECT_EQ(pc->trace.TaskFile(kPrimary), "");
    EXPECT_EQ(upgrader->channel.commandBase, kSecondary);
    EXPECT_EQ(upgrader->driveSelect, 0xA0);
    EXPECT_EQ(upgrader->flashEntryPositions, 0b0100);
    EXPECT_TRUE(pc->Drive(2).InFlashMode());
    EXPECT_FALSE(pc->Drive(3).InFlashMode());
    EXPECT_TRUE(Commands(3).empty());
}

TEST_F(DriveSelectionWithKeyAction, RetryDrivesSendsNothingAnywhereWhenTheChosenDriveWasNotChecked) {
    // Two drives of the model; the chosen one stops answering before its checks.
    Start(sim::PcSetup{}.At(2, device::TargetDrive()).At(1, device::TargetDrive()).KeyAtPrompt('2'));
    Unplug(kSecondary);
    ASSERT_EQ(upgrader->SelectDrive(), -2);
    pc->trace.Clear();
    const std::size_t transcriptBefore = Transcript().size();
    EXPECT_EQ(upgrader->RetryDrives(), 0);
    EXPECT_EQ(Transcript().substr(transcriptBefore),
              "\nRetry ...\nCheck IDE #2 Slave   drive not detected.\nCheck IDE #2 Master  drive not detected."
              "\nCheck IDE #1 Slave   drive not detected.\nCheck IDE #1 Master  drive not detected.");
    // Not even a select or a status read goes out, because the chosen position was never marked as
    // checked.
    EXPECT_TRUE(pc->trace.Accesses().empty());
    // The walk still moves the upgrader's own idea of the current position down to 0, though
    // nothing was written to the ports.
    EXPECT_EQ(upgrader->channel.commandBase, kPrimary);
    EXPECT_EQ(upgrader->driveSelect, 0xA0);
    EXPECT_EQ(upgrader->flashEntryPositions, 0);
    upgrader.reset();
}

TEST_F(DriveSelection, RetryDrivesStopsAtOnceWhenTheChosenDriveAlreadyShowsTheFlashModeStatus) {
    Start(sim::PcSetup{}.At(1, device::TargetDrive()).At(2, device::TargetDrive()));
    // Sets by hand what a successful check would leave, so the retry starts without SelectDrive
    // having sent anything.
    upgrader->takenPosition = 2;
    upgrader->takenPositionChecked = true;
    // The drive at IDE #2 master is in flash mode already.
    pc->platform.ports.Out8(kSecondary + 6, 0xA0);
    // The same two writes that RetryDrives makes for the entry, sent past the upgrader so that it
    // does not know of them.
    pc->platform.ports.Out8(kSecondary + 3, 0x2A);
    pc->platform.ports.Out8(kSecondary + 7, sim::TargetDrive::kEnterFlashMode);
    pc->machine.WaitMs(1);
    pc->trace.Clear();
    // Gives 0 and prints no "ok.", since 1 is for a drive that answers an entry the retry sent.
    // Status 70 at the first read ends the walk before another command goes out.
    EXPECT_EQ(upgrader->RetryDrives(), 0);
    EXPECT_EQ(Transcript(), "\nRetry ...\nCheck IDE #2 Slave   drive not detected.\nCheck IDE #2 Master  ");
    EXPECT_EQ(Squeeze(pc->trace.TaskFile(kSecondary)), "DriveHead=A0 Status?70");
    EXPECT_EQ(pc->trace.TaskFile(kPrimary), "");
}

// A way to finish the search and the exact task-file traffic expected when the upgrader is then
// destroyed; an empty string means that the channel is left alone.
struct WayOutCase {
    const char* name;
    sim::PcSetup setup;
    std::int16_t selected;  // what SelectDrive gives; a -2 is followed by a RetryDrives that answers
    const char* primary;    // each channel's task-file traffic as the upgrader goes
    const char* secondary;
};

TEST_F(DriveSelection, TheWayOutTakesOutOfFlashModeEveryDriveSentTheEntryAndTouchesNoOther) {
    // Each case copies this setup before adding its key, so the cases do not affect each other.
    const sim::PcSetup kDiskAndDrive = sim::PcSetup{}.At(0, device::AtaDisk()).At(3, device::TargetDrive());
    // Only a drive that was sent the entry gets command 81. In the last case the entry went out
    // twice, in SelectDrive and in the retry, but positions are kept as bits, so the exit is sent
    // once.
    const WayOutCase cases[] = {
        {"the chosen drive, still selected", sim::PcSetup{kDiskAndDrive}.KeyAtPrompt('3'), 1, "",
         "SectorCount=08 Command=81"},
        {"Esc", sim::PcSetup{kDiskAndDrive}.KeyAtPrompt(platform::kKeyEsc), -3, "", ""},
        {"an empty position", sim::PcSetup{kDiskAndDrive}.KeyAtPrompt('2'), -4, "", ""},
        {"a wrong version", sim::PcSetup{}.At(3, device::TargetDrive().Revision("74KV")).KeyAtPrompt('3'), -5, "",
         ""},
        {"the chosen drive, answering the retry beside another drive of the model",
         sim::PcSetup{}
             .At(2, device::TargetDrive())
             .At(3, device::TargetDrive().IgnoringFirstFlashEntries(1))
             .KeyAtPrompt('3'),
         -2, "", "SectorCount=08 Command=81"},
    };
    for (const WayOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.setup);
        ASSERT_EQ(upgrader->SelectDrive(), c.selected);
        if (c.selected == -2) {
            ASSERT_EQ(upgrader->RetryDrives(), 1);
        }
        // Drops the search's own traffic, so that the trace holds the destructor's alone.
        pc->trace.Clear();
        upgrader.reset();
        EXPECT_EQ(pc->trace.TaskFile(kPrimary), c.primary);
        EXPECT_EQ(pc->trace.TaskFile(kSecondary), c.secondary);
        for (ide::IdePosition p : {2, 3}) {
            // The cast gives null for a position without such a drive, which is then skipped.
            if (auto* drive = dynamic_cast<sim::TargetDrive*>(&pc->Device(p))) {
                EXPECT_FALSE(drive->InFlashMode()) << p;
            }
        }
    }
}

}  // namespace
