// What the user is told on standard error once the run has ended, beyond the
// screen's own texts: why a drive is refused, what a backup holds, and what
// to do when the chip is left partly written.
#include <gtest/gtest.h>

#include "sim/jedec_flash_chip.h"
#include "support/old_firmware_drive.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

// Held as strings of its own, because the simulated PC that produced them ends with RunWith.
struct NotedRun {
    int status;
    std::string notes;
    std::string screen;
};

// Puts the given drive at the default position of a fresh PC and runs the program there with the
// sample image. The caller's words are the options only; the program name is put in front of them
// here.
NotedRun RunWith(sim::DeviceSpec drive, std::vector<std::string> words = {}) {
    sim::PcSetup setup = sim::DefaultPcSetup({});
    setup.At(sim::kDefaultDrivePosition, std::move(drive));
    sim::Pc pc(setup);
    // These tests look at texts and the exit status, so the port accesses of a whole upgrade need
    // not be kept.
    pc.trace.SetRecording(false);
    const std::vector<std::uint8_t> image = tools::SampleImage();
    // FirmwareImage gets a pointer into this string, so it must live until the run has returned.
    const std::string sizeText = std::to_string(image.size());
    words.insert(words.begin(), "73KV");
    const int status = test::RunProgramOn(pc, app::FirmwareImage{sizeText.c_str(), image}, std::move(words)).status;
    return {status, pc.process.ClosingNotes(), pc.screen.Transcript()};
}

TEST(ClosingNotes, AWrongVersionIsNamedWithWhatTheProgramUpgrades) {
    // The second revision holds an escape byte (0x1B). It must appear as '?', or a drive's answer
    // could send control sequences to the terminal.
    const struct {
        const char* revision;
        const char* shown;
    } cases[] = {{"74KV", "74KV"}, {"7\x1b[K", "7?[K"}};
    for (const auto& c : cases) {
        const NotedRun run = RunWith(sim::device::TargetDrive().Revision(c.revision));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.notes, std::string("73KV: the drive reports firmware version \"") + c.shown +
                                 "\"; this program upgrades only\n"
                                 "drives whose firmware version is 73KV.\n"
                                 "Nothing was written to the drive.\n");
        // The message and its line break are 24 characters, so this requires them to be the very
        // last thing on the screen.
        EXPECT_EQ(run.screen.substr(run.screen.size() - 24), "\nDrive version is wrong!");
    }
}

TEST(ClosingNotes, AWrongModelIsNamedAndTheDriveLeftAsItWas) {
    // The model arrives in two parts that the note joins without a gap, again with the escape byte
    // shown as '?'.
    const NotedRun run = RunWith(sim::device::TargetDrive().Model("OTHER-CD", "ROM\x1b[2J"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.notes,
              "73KV: the drive reports the model \"OTHER-CDROM?[2J\"; this program upgrades only\n"
              "drives of the model ATAPI-CDROM-DRIVE.\n"
              "Nothing was written to the drive.\n");
    EXPECT_EQ(run.screen.substr(run.screen.size() - 19), "\nDrive ID is wrong!");
}

// The flash mode reaches 64 KiB of the 128 KiB chips; the chip erase clears
// them whole, a page-write chip keeps what no page write reaches.
TEST(ClosingNotes, ABackupTellsThatItHoldsOnlyTheWindowOfTheChip) {
    constexpr std::string_view kHolds = "73KV: the backup holds the 64 KiB the flash mode reaches, of the 128 KiB chip.\n";
    constexpr std::string_view kCleared = "The chip erase clears all 128 KiB: the rest was not kept.\n";
    const struct {
        const char* chip;
        std::vector<std::string> words;
        bool told;
        // True only where a chip erase takes place: the page-write chip has none, and --read ends
        // without changing the chip. Both still get the note on what the saved file holds.
        bool cleared;
    } cases[] = {
        {"SST39SF010", {"--backup", "/b/old.bin"}, true, true},
        {"W29EE011P", {"--backup", "/b/old.bin"}, true, false},
        {"SST39SF010", {"--read", "/b/old.bin"}, true, false},
        {"SST39SF010", {}, false, false},
    };
    for (const auto& c : cases) {
        const NotedRun run = RunWith(test::OldFirmwareDrive(c.chip), c.words);
        const std::string what = std::string(c.chip) + (c.words.empty() ? "" : " " + c.words[0]);
        EXPECT_EQ(run.status, 0) << what;
        // The note must open the text when it is expected; a plain run must not begin with it.
        EXPECT_EQ(run.notes.find(kHolds) == 0, c.told) << what << ": " << run.notes;
        EXPECT_EQ(run.notes.find(kCleared) != std::string::npos, c.cleared) << what << ": " << run.notes;
    }
}

TEST(ClosingNotes, AFailureFromTheEraseOnTellsThatTheChipIsPartlyWrittenAndWhatToDo) {
    constexpr std::string_view kPartly = "73KV: the flash chip is only partly written";
    constexpr std::string_view kPutBack = "old firmware saved before the erase:\n  73KV --image /b/old.bin\n";
    const struct {
        const char* what;
        sim::DeviceSpec drive;
        std::vector<std::string> words;
        // The page that never takes ends with 245, a verify failure, and not 247. Its weak byte
        // 0x2000 is the first of a 128-byte page, so the poll on the page's last byte passes and
        // the read-back finds the fault, six times over.
        int status;
        bool partly;
        // Needs a backup from the same run as well as a partly written chip: the erase that fails
        // without --backup has no saved file to name.
        bool putBack;
    } cases[] = {
        {"a plain run", test::OldFirmwareDrive("SST39SF010"), {}, 0, false, false},
        {"an erase that fails",
         test::OldFirmwareDrive("AT49F001NT",
                                {.eraseFault = sim::EraseFault::Dq5Rises, .eraseDq5AfterNs = 200'000'000}),
         {},
         246,
         true,
         false},
        {"the same after a backup",
         test::OldFirmwareDrive("AT49F001NT",
                                {.eraseFault = sim::EraseFault::Dq5Rises, .eraseDq5AfterNs = 200'000'000}),
         {"--backup", "/b/old.bin"},
         246,
         true,
         true},
        {"a page that never takes",
         test::OldFirmwareDrive("W29EE011P", {.weakBytes = {{0x2000, 6}}}),
         {"--backup", "/b/old.bin"},
         245,
         true,
         true},
        {"an unknown chip: nothing changed yet",
         test::OldFirmwareDrive("SST39SF010").DroppingOutAfter(3),
         {},
         243,
         false,
         false},
    };
    for (const auto& c : cases) {
        const NotedRun run = RunWith(c.drive, c.words);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.notes.find(kPartly) != std::string::npos, c.partly) << c.what << ": " << run.notes;
        EXPECT_EQ(run.notes.find(kPutBack) != std::string::npos, c.putBack) << c.what << ": " << run.notes;
        // The warning to keep the power on belongs to the partly written chip; the run that fails
        // at identification has changed nothing.
        if (c.partly) {
            EXPECT_NE(run.notes.find("\nDo not switch the PC or the drive off.\n"), std::string::npos) << c.what;
        }
    }
}

}  // namespace
