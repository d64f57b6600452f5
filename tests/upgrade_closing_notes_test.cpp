// What the user is told on standard error once the run has ended, beyond the
// screen's own texts: why a drive version is refused, and what to do when the
// chip is left partly written.
#include <gtest/gtest.h>

#include "sim/jedec_flash_chip.h"
#include "support/old_firmware_drive.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

struct NotedRun {
    int status;
    std::string notes;
    std::string screen;
};

NotedRun RunWith(sim::DeviceSpec drive, std::vector<std::string> words = {}) {
    sim::PcSetup setup = sim::DefaultPcSetup({});
    setup.At(sim::kDefaultDrivePosition, std::move(drive));
    sim::Pc pc(setup);
    pc.trace.SetRecording(false);
    const std::vector<std::uint8_t> image = tools::SampleImage();
    const std::string sizeText = std::to_string(image.size());
    words.insert(words.begin(), "73KV");
    const int status = test::RunProgramOn(pc, app::FirmwareImage{sizeText.c_str(), image}, std::move(words)).status;
    return {status, pc.process.ClosingNotes(), pc.screen.Transcript()};
}

TEST(ClosingNotes, AWrongVersionIsNamedWithWhatTheProgramUpgrades) {
    const struct {
        const char* revision;
        const char* shown;
    } cases[] = {{"74KV", "74KV"}, {"7\x1b[K", "7?[K"}};
    for (const auto& c : cases) {
        const NotedRun run = RunWith(sim::device::TargetDrive().Revision(c.revision));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.notes, std::string("73KV: the drive reports firmware version \"") + c.shown +
                                 "\"; this program upgrades only drives whose firmware version is 73KV.\n"
                                 "Nothing was written to the drive.\n");
        EXPECT_EQ(run.screen.substr(run.screen.size() - 24), "\nDrive version is wrong!");
    }
}

TEST(ClosingNotes, AFailureFromTheEraseOnTellsThatTheChipIsPartlyWrittenAndWhatToDo) {
    constexpr std::string_view kPartly = "73KV: the flash chip is only partly written";
    constexpr std::string_view kPutBack =
        "or put back the old firmware saved before the erase: 73KV --image /b/old.bin\n";
    const struct {
        const char* what;
        sim::DeviceSpec drive;
        std::vector<std::string> words;
        int status;
        bool partly;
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
        EXPECT_EQ(run.notes.find(kPartly) == 0, c.partly) << c.what << ": " << run.notes;
        EXPECT_EQ(run.notes.find(kPutBack) != std::string::npos, c.putBack) << c.what << ": " << run.notes;
        if (c.partly) {
            EXPECT_NE(run.notes.find("Do not switch the PC or the drive off."), std::string::npos);
        }
    }
}

}  // namespace
