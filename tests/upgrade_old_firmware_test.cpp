// Runs that keep the drive's old firmware: the backup before the erase, the
// read-only and verify-only runs, and an image file in place of the carried
// image. The chips start with old-firmware contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <sstream>

#include "platform/host/host_file_store.h"
#include "sim/jedec_flash_chip.h"
#include "support/old_firmware_drive.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

using Outcome = platform::FileStore::Outcome;

// Also the first address past the window, so the tables below use it for "no byte changed" and
// kWindow + 1 for a file one byte too long.
constexpr std::uint32_t kWindow = test::kFlashWindow;
constexpr const char* kBackup = "/backup/old.bin";
constexpr const char* kImageFile = "/images/new.bin";

// The simulated PC with the drive at IDE #2 master; the user chooses it at
// each run's prompt.
class OldFirmwareRun {
public:
    // `runs` is the number of times the test will start the program on this PC. The default setup
    // serves the first prompt and Setup adds a key for each further one, so too low a number
    // leaves a later run without its answer.
    explicit OldFirmwareRun(sim::DeviceSpec drive, int runs = 1) : pc(Setup(std::move(drive), runs)) {}

    test::ProgramRun Run(std::vector<std::string> words) { return RunWithFiles(pc.files, std::move(words)); }
    // With files of another store than the simulated PC's own.
    test::ProgramRun RunWithFiles(platform::FileStore& files, std::vector<std::string> words) {
        words.insert(words.begin(), "73KV");
        // The devices stay those of `pc`, so its trace, screen and notes still describe the run;
        // only the file store is exchanged. The machine appears twice because it fills two places
        // of the platform.
        platform::Platform withFiles{pc.trace,   pc.screen,  pc.keyboard, pc.machine,
                                     pc.machine, pc.process, pc.heap,     files};
        // The image's size text is read from this object at each run, so a test may change it
        // beforehand.
        return test::RunProgramOn(withFiles, app::FirmwareImage{sizeText.c_str(), image}, std::move(words));
    }
    // The closing notes as one line: a long note is broken into lines at
    // its spaces.
    std::string NotesAsOneLine() const {
        std::string notes = pc.process.ClosingNotes();
        // A reason that was broken across two lines can then be found as one text.
        std::replace(notes.begin(), notes.end(), '\n', ' ');
        return notes;
    }
    void ExpectNotesFitTheTerminal() const {
        // Checks each line by itself: at most 80 characters, and printable ASCII only, so that no
        // control byte from a file name gets through.
        std::istringstream notes(pc.process.ClosingNotes());
        for (std::string line; std::getline(notes, line);) {
            EXPECT_LE(line.size(), 80u) << line;
            EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) << line;
        }
    }
    sim::JedecFlashChip& Chip() { return pc.ChipAs<sim::JedecFlashChip>(sim::kDefaultDrivePosition); }
    // Returns a copy, so a window taken before a run can be compared with the chip after it.
    std::vector<std::uint8_t> Window() { return {Chip().Contents().begin(), Chip().Contents().begin() + kWindow}; }
    bool Shows(std::string_view text) const { return pc.screen.Transcript().find(text) != std::string::npos; }
    bool Saved(const char* path) const { return pc.files.files.count(path) != 0; }
    // Every data byte handed to the chip: with the flash-mode key, only the
    // identification command and the return to reading.
    std::string DataBytesWritten() const { return pc.trace.TaskFileWrites(0x170, {3}); }
    // For chips that start with old-firmware contents. The counters are checked beside the
    // contents because a write of equal data would leave the window unchanged.
    void ExpectNothingWritten() {
        EXPECT_EQ(Chip().Counts().chipErases, 0u);
        EXPECT_EQ(Chip().Counts().bytePrograms, 0u);
        EXPECT_EQ(Chip().Counts().pageWrites, 0u);
        EXPECT_EQ(Window(), test::OldFirmwareWindow());
        EXPECT_FALSE(Shows("Erasing"));
    }
    void ExpectCleanEnd() {
        EXPECT_EQ(pc.CommandsTo(sim::kDefaultDrivePosition).back(), sim::TargetDrive::kLeaveFlashMode);
        EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
        EXPECT_EQ(pc.heap.LiveBlocks(), 0u);
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(pc.ProtocolFaults().empty()) << pc.ProtocolFaults().front();
    }
    // Nothing of the PC was reached: no port, no vector, no drive object.
    void ExpectNoPortTouched() {
        EXPECT_TRUE(pc.trace.Accesses().empty());
        EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
        EXPECT_EQ(pc.heap.Allocations(), 0);
    }

    sim::Pc pc;
    // Must stay above sizeText, which is initialised from its size.
    std::vector<std::uint8_t> image = tools::SampleImage();
    std::string sizeText = std::to_string(image.size());

private:
    static sim::PcSetup Setup(sim::DeviceSpec drive, int runs) {
        sim::PcSetup setup = sim::DefaultPcSetup({});
        setup.At(sim::kDefaultDrivePosition, std::move(drive));
        // Starts at 1 because the first run's key is already in the default setup. The position
        // becomes its digit as the user would type it.
        for (int run = 1; run < runs; ++run) setup.KeyAtPrompt('0' + sim::kDefaultDrivePosition);
        return setup;
    }
};

// The flash-mode key 2A, then AA 55 90 to identify the chip and AA 55 F0 to return to reading. An
// erase or a program command would add further bytes, so comparing with the whole text rules both
// out.
constexpr std::string_view kIdentificationOnly =
    "SectorNumber=2A SectorNumber=AA SectorNumber=55 SectorNumber=90 SectorNumber=AA SectorNumber=55 SectorNumber=F0";

class BackupAndRestore : public ::testing::TestWithParam<const char*> {};

// A byte-program chip is erased after the backup; a page-write chip has no
// erase, and the backup comes before its first page.
TEST_P(BackupAndRestore, TheBackupIsTheChipBeforeTheRunAndTheImageFilePutsItBack) {
    // Three starts on one PC: the backup with the upgrade, the verify, and the run that writes the
    // backup back. What one run left behind would disturb the next.
    OldFirmwareRun run(test::OldFirmwareDrive(GetParam()), 3);
    run.pc.trace.SetRecording(false);
    const std::vector<std::uint8_t> before = run.Window();

    ASSERT_EQ(run.Run({"--backup", kBackup}).status, 0) << run.pc.screen.Transcript();
    ASSERT_TRUE(run.Saved(kBackup));
    // The file equals the window as it was before the run, which shows that the chip was read
    // before anything in it changed.
    EXPECT_EQ(run.pc.files.files[kBackup], before);
    EXPECT_EQ(run.pc.files.Creates(), 1);
    EXPECT_TRUE(std::equal(run.image.begin(), run.image.end(), run.Window().begin()));
    EXPECT_TRUE(run.Shows("\nFlash Type : "));
    EXPECT_TRUE(run.Shows("\nReading.....00%\rReading..... 0%"));
    // One unbroken text from the last progress figure to the first update fixes the order: the
    // file is saved before the erase is announced.
    EXPECT_TRUE(
        run.Shows("\rReading.....99%\rReading.....100%\nFlash contents saved.\nErasing.....\rUpdating.....00%"));
    // The one note of a run that went well: what the backup holds.
    EXPECT_EQ(run.pc.process.ClosingNotes().find("73KV: the backup holds the 64 KiB"), 0u);
    // Each note opens with the program's name, so searching from the second character on would
    // find a second note.
    EXPECT_EQ(run.pc.process.ClosingNotes().find("73KV", 1), std::string::npos);
    // The carried image is what the chip now holds.
    ASSERT_EQ(run.Run({"--verify"}).status, 0) << run.pc.screen.Transcript();

    ASSERT_EQ(run.Run({"--image", kBackup}).status, 0) << run.pc.screen.Transcript();
    // The backup is a full window, so restoring it also brings back the bytes beyond the end of
    // the 57872-byte sample image.
    EXPECT_EQ(run.Window(), before);
    EXPECT_TRUE(run.Shows("\rUpdating.....100%\nFirmware check sum : "));
    run.ExpectCleanEnd();
}

// One chip of each kind: the first is erased and programmed byte by byte, the second takes whole
// pages.
INSTANTIATE_TEST_SUITE_P(, BackupAndRestore, ::testing::Values("SST39SF010", "W29EE011P"));

TEST(ReadOnlyRuns, ReadSavesTheChipAndVerifyComparesItWithoutAnEraseOrAProgramCommand) {
    // Recording is left on in this test, as DataBytesWritten gets its text from the trace.
    OldFirmwareRun read(test::OldFirmwareDrive("SST39SF010"));
    ASSERT_EQ(read.Run({"--read", kBackup}).status, 0) << read.pc.screen.Transcript();
    EXPECT_EQ(read.pc.files.files[kBackup], test::OldFirmwareWindow());
    EXPECT_EQ(read.DataBytesWritten(), kIdentificationOnly);
    read.ExpectNothingWritten();
    EXPECT_TRUE(read.Shows("\rReading.....100%\nFlash contents saved.\nElasped time spent : "));
    EXPECT_FALSE(read.Shows("Firmware check sum"));
    read.ExpectCleanEnd();

    // The old firmware as an image file of a length that ends mid-chunk: the
    // comparison covers the zeros that fill its last chunk, as a write would.
    OldFirmwareRun verify(test::OldFirmwareDrive("SST39SF010"));
    std::vector<std::uint8_t> old = test::OldFirmwareWindow();
    // 0x3000 - 100 is 0x2F9C. The last chunk starts at 0x2F80, so it holds 28 bytes of the file
    // and then 100 zeros.
    old.resize(0x3000 - 100);
    verify.pc.files.files[kImageFile] = old;
    ASSERT_EQ(verify.Run({"--verify", "--image", kImageFile}).status, 245);
    // 0x2F9C is the first filled-in zero. A comparison that stopped at the end of the file would
    // have found no difference.
    EXPECT_TRUE(verify.Shows("\nDifference at 0x2F9C: expected 0x00, found 0x"));
    EXPECT_EQ(verify.DataBytesWritten(), kIdentificationOnly);
    verify.ExpectNothingWritten();
    verify.ExpectCleanEnd();
}

TEST(ReadOnlyRuns, VerifyPassesOnEqualContentsAndNamesTheFirstDifferentByte) {
    std::vector<std::uint8_t> old = test::OldFirmwareWindow();
    // The check sum is the sum of all bytes cut to 16 bits, shown as four hex digits.
    const unsigned oldSum = std::accumulate(old.begin(), old.end(), 0u) & 0xFFFF;
    const struct {
        // 0xFFFF is the last address of the window, so a comparison that ended one byte early
        // would let that case pass.
        std::uint32_t changed;  // kWindow: none
        int status;
        std::string shown;
    } cases[] = {
        {kWindow, 0,
         "\rVerifying.....100%\nFirmware check sum : " +
             [&] {
                 char sum[8];
                 std::snprintf(sum, sizeof sum, "%04X", oldSum);
                 return std::string(sum);
             }() +
             "\nFlash holds the firmware image.\nElasped time spent : "},
        {0x1234, 245, "\nDifference at 0x1234: expected 0x"},
        {0xFFFF, 245, "\nDifference at 0xFFFF: expected 0x"},
    };
    for (const auto& c : cases) {
        OldFirmwareRun run(test::OldFirmwareDrive("W29EE011P"));
        std::vector<std::uint8_t> file = old;
        // XOR with a value other than zero changes the byte whatever it was, so the file differs
        // from the chip at exactly this address.
        if (c.changed < kWindow) file[c.changed] ^= 0x5A;
        run.pc.files.files[kImageFile] = file;
        const auto result = run.Run({"--verify", "--image", kImageFile});
        EXPECT_EQ(result.status, c.status) << c.changed;
        EXPECT_TRUE(run.Shows(c.shown)) << run.pc.screen.Transcript().substr(run.pc.screen.Transcript().size() - 200);
        if (c.changed < kWindow) {
            char line[80];
            std::snprintf(line, sizeof line,
                          "\nDifference at 0x%04X: expected 0x%02X, found 0x%02X\n\n>>>ERR:verify flash failed!",
                          c.changed, file[c.changed], old[c.changed]);
            // The expected value is the file's and the found one is the chip's. The error follows
            // directly, so only the first difference is named.
            EXPECT_TRUE(run.Shows(line)) << c.changed;
        }
        EXPECT_EQ(run.DataBytesWritten(), kIdentificationOnly) << c.changed;
        run.ExpectNothingWritten();
        run.ExpectCleanEnd();
    }
}

TEST(ReadOnlyRuns, ReadsThatFailOrDifferEndWithCode7BeforeAnyErase) {
    const struct {
        const char* what;
        // The second drive answers for 70000 address phases: more than one pass over the 65536
        // bytes needs, but too few for the two that are compared.
        sim::DeviceSpec drive;
        std::string note;
    } cases[] = {
        {"a cell that reads two ways", test::OldFirmwareDrive("AT49F001NT", {.unstableBytes = {0x4321}}),
         "73KV: two reads of the flash differ at 0x4321"},
        {"a drive that stops answering", test::OldFirmwareDrive("AT49F001NT").DroppingOutAfter(70'000), ""},
    };
    for (const auto& c : cases) {
        OldFirmwareRun run(c.drive);
        run.pc.trace.SetRecording(false);
        EXPECT_EQ(run.Run({"--backup", kBackup}).status, 248) << c.what;
        EXPECT_TRUE(run.Shows("\n\n>>>ERR:fail to read flash!\n")) << c.what;
        EXPECT_FALSE(run.Saved(kBackup)) << c.what;
        // Where no note is given, this compares two empty strings and holds.
        EXPECT_EQ(run.pc.process.ClosingNotes().substr(0, c.note.size()), c.note) << c.what;
        run.ExpectNothingWritten();
        run.ExpectCleanEnd();
    }
}

TEST(BackupFile, FailuresToSaveItEndBeforeAnyEraseAndLeaveNoFile) {
    const std::vector<std::uint8_t> someoneElses = {1, 2, 3};
    const struct {
        const char* what;
        bool existsBefore;
        // The file is absent when the run starts and is there by the time the backup is created,
        // so a look at the name beforehand cannot catch it; the creation itself has to refuse.
        bool madeMeanwhile;
        std::optional<Outcome> createFails;
        int status;
    } cases[] = {
        {"the file exists", true, false, std::nullopt, 253},
        {"the file appears while the chip is read", false, true, std::nullopt, 253},
        {"the file cannot be made", false, false, Outcome::CannotCreate, 253},
        {"writing the file fails", false, false, Outcome::WriteFailed, 251},
    };
    for (const auto& c : cases) {
        OldFirmwareRun run(test::OldFirmwareDrive("AT49F001NT"));
        run.pc.trace.SetRecording(false);
        if (c.existsBefore) run.pc.files.files[kBackup] = someoneElses;
        // The hook runs inside the store's create step, after the chip has been read.
        if (c.madeMeanwhile) run.pc.files.whileCreating = [&] { run.pc.files.files[kBackup] = someoneElses; };
        run.pc.files.createFails = c.createFails;
        EXPECT_EQ(run.Run({"--backup", kBackup}).status, c.status) << c.what;
        // 253 stands for a file that could not be opened or made, 251 for one whose writing
        // failed.
        const std::string message = c.status == 253 ? "fail to open output file!" : "fail to write output file!";
        EXPECT_TRUE(run.Shows("\n\n>>>ERR:" + message + "\n")) << c.what;
        if (c.existsBefore || c.madeMeanwhile) {
            // A file that belongs to someone else must keep its three bytes, whether it was there
            // from the start or appeared during the run.
            EXPECT_EQ(run.pc.files.files[kBackup], someoneElses) << c.what;
        } else {
            EXPECT_FALSE(run.Saved(kBackup)) << c.what;
        }
        EXPECT_NE(run.pc.process.ClosingNotes().find(kBackup), std::string::npos) << c.what;
        if (c.existsBefore) {
            // Told before the drive search: no port is reached at all.
            run.ExpectNoPortTouched();
            // No creation was even tried, so the refusal came from looking at the name first.
            EXPECT_EQ(run.pc.files.Creates(), 0);
        } else {
            run.ExpectNothingWritten();
            run.ExpectCleanEnd();
        }
    }
}

TEST(ImageFile, OneToAFullWindowOfBytesIsWrittenAndAnythingElseTouchesNoPort) {
    const struct {
        std::size_t bytes;
        bool present;
        // Empty where the store reads normally; a value makes the read of a file that is present
        // fail with that outcome.
        std::optional<Outcome> readFails;
        int status;
        const char* message;
    } cases[] = {
        {1, true, std::nullopt, 0, nullptr},
        {kWindow, true, std::nullopt, 0, nullptr},
        {0, true, std::nullopt, 249, "input file format mismatched!"},
        {kWindow + 1, true, std::nullopt, 249, "input file format mismatched!"},
        {100, false, std::nullopt, 252, "fail to open input file!"},
        {100, true, Outcome::ReadFailed, 250, "fail to read input file!"},
    };
    for (const auto& c : cases) {
        OldFirmwareRun run(test::OldFirmwareDrive("SST39SF010"));
        run.pc.trace.SetRecording(false);
        const test::TestImage file(c.bytes, 7);
        if (c.present) run.pc.files.files[kImageFile] = file.Bytes();
        run.pc.files.readFails = c.readFails;
        const auto result = run.Run({"--image", kImageFile});
        EXPECT_EQ(result.status, c.status) << c.bytes;
        if (c.status == 0) {
            // The file's bytes, then zeros to the end of the last chunk.
            std::vector<std::uint8_t> expected = file.Bytes();
            // Rounds up to whole chunks of 128: one byte becomes 128, while a full window of 65536
            // stays as it is.
            expected.resize((c.bytes + 127) / 128 * 128, 0);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), run.Window().begin())) << c.bytes;
            run.ExpectCleanEnd();
            continue;
        }
        EXPECT_TRUE(run.Shows(std::string("\n\n>>>ERR:") + c.message + "\n\n>>>F A I L !\n")) << c.bytes;
        EXPECT_NE(run.pc.process.ClosingNotes().find(kImageFile), std::string::npos) << c.bytes;
        run.pc.trace.SetRecording(true);
        run.ExpectNoPortTouched();
        EXPECT_EQ(run.Window(), test::OldFirmwareWindow());
    }
}

TEST(ImageFile, ARunWithoutACarriedImageReadsAndWritesFiles) {
    OldFirmwareRun run(test::OldFirmwareDrive("SST39SF010"), 2);
    run.pc.trace.SetRecording(false);
    // Marks the program as carrying no image. --read needs none and --image brings its own, so
    // both runs must still succeed.
    run.sizeText = app::kImagePlaceholder;
    ASSERT_EQ(run.Run({"--read", kBackup}).status, 0) << run.pc.screen.Transcript();
    run.pc.files.files[kImageFile] = run.image;
    ASSERT_EQ(run.Run({"--image", kImageFile}).status, 0) << run.pc.screen.Transcript();
    EXPECT_TRUE(std::equal(run.image.begin(), run.image.end(), run.Window().begin()));
}

// The chip, with a stop request made as its given read cycle arrives.
class StopAtReadCycle final : public sim::FlashChip {
public:
    // Takes a reference to the pointer because the chip is made while the simulated PC is being
    // built, before the test can name its process. The pointer must be set before the chosen read
    // cycle arrives.
    StopAtReadCycle(std::unique_ptr<sim::FlashChip> chip, int cycle, sim::SimProcess*& process)
        : chip_(std::move(chip)), stopAt_(cycle), process_(process) {}
    std::uint8_t ReadCycle(std::uint32_t address) override {
        // The equality makes the request exactly once. The read itself still goes through to the
        // chip, so the run ends because of the request and not because of bad data.
        if (++reads_ == stopAt_) process_->RequestStop();
        return chip_->ReadCycle(address);
    }
    void WriteCycle(std::uint32_t address, std::uint8_t data) override { chip_->WriteCycle(address, data); }

private:
    std::unique_ptr<sim::FlashChip> chip_;
    int reads_ = 0;
    int stopAt_;
    sim::SimProcess*& process_;
};

// What a stop during the backup's making tells of the drive.
const std::string kStoppedNote = "73KV: stopped while the flash was being read or saved: nothing was saved,";

TEST(ReadOnlyRuns, AStopRequestWhileReadingEndsTheRunLikeEsc) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"--read", kBackup}, {"--backup", kBackup}, {"--verify", "--image", kImageFile}};
    for (const auto& words : commandLines) {
        // Declared before `run`, because the chip inside it keeps a reference to this pointer.
        sim::SimProcess* process = nullptr;
        OldFirmwareRun run(sim::device::TargetDrive([&](sim::Machine& m) -> std::unique_ptr<sim::FlashChip> {
            return std::make_unique<StopAtReadCycle>(
                sim::MakeChip("AT49F001NT", m, {.contents = sim::InitialContents::OldFirmware}), 5000, process);
        }));
        // Set before the program starts. The request comes at read cycle 5000, well within the
        // 65536 bytes of the window, so the run is stopped in the middle of reading.
        process = &run.pc.process;
        run.pc.trace.SetRecording(false);
        run.pc.files.files[kImageFile] = test::OldFirmwareWindow();
        EXPECT_EQ(run.Run(words).status, 241) << words[0];
        EXPECT_TRUE(run.Shows("\n\n>>>ERR:Abort by user!\n")) << words[0];
        EXPECT_FALSE(run.Shows("Erasing")) << words[0];
        EXPECT_FALSE(run.Saved(kBackup)) << words[0];
        // A backup's reading says what became of the drive; --verify saves nothing anyway.
        const std::string& notes = run.pc.process.ClosingNotes();
        EXPECT_EQ(notes.find(kStoppedNote) == 0,
                  words[0] != "--verify")
            << words[0] << ": " << notes;
        EXPECT_EQ(run.pc.CommandsTo(sim::kDefaultDrivePosition).back(), sim::TargetDrive::kLeaveFlashMode) << words[0];
    }
}

// A stop request while a file is written or read ends the run as Esc would:
// nothing saved, nothing erased, and for the image before any port.
TEST(ReadOnlyRuns, AStopRequestWhileAFileIsWrittenOrReadEndsTheRunLikeEsc) {
    OldFirmwareRun backup(test::OldFirmwareDrive("AT49F001NT"));
    backup.pc.trace.SetRecording(false);
    // The chip has been read in full by now, but the erase has not begun, so stopping here must
    // leave neither a file nor a changed chip.
    backup.pc.files.whileCreating = [&] { backup.pc.process.RequestStop(); };
    EXPECT_EQ(backup.Run({"--backup", kBackup}).status, 241);
    EXPECT_TRUE(backup.Shows("\n\n>>>ERR:Abort by user!\n"));
    EXPECT_FALSE(backup.Saved(kBackup));
    EXPECT_EQ(backup.pc.process.ClosingNotes().find(kStoppedNote), 0u) << backup.pc.process.ClosingNotes();
    backup.ExpectNothingWritten();
    backup.ExpectCleanEnd();

    OldFirmwareRun image(test::OldFirmwareDrive("AT49F001NT"));
    image.pc.files.files[kImageFile] = image.image;
    // An image file is read before the drive search, so a stop at this moment leaves nothing of
    // the PC to put back.
    image.pc.files.whileReading = [&] { image.pc.process.RequestStop(); };
    EXPECT_EQ(image.Run({"--image", kImageFile}).status, 241);
    EXPECT_TRUE(image.Shows("\n\n>>>ERR:Abort by user!\n"));
    image.ExpectNoPortTouched();
}

// The host's own files: what the folder or the name of the backup refuses,
// and an image that is no regular file, are told before the drive search.
TEST(HostFiles, WhatTheFolderOrTheNameRefusesIsToldBeforeAnyPort) {
    std::string pattern = (std::filesystem::temp_directory_path() / "flasher-run-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so `pattern` must be a writable string and
    // holds the real folder afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    // These cases use the host's real file system, because the refusals under test come from its
    // folders and file types.
    host::HostFileStore files;
    const struct {
        std::vector<std::string> words;
        int status;
        const char* reason;
    } cases[] = {
        {{"--backup", folder + "/missing/old.bin"}, 253, ": No such file or directory"},
        {{"--read", folder + "/" + std::string(256, 'n')}, 253, ": the name is longer than the 255 bytes the folder"},
        {{"--image", folder}, 252, ": it is a folder, not a regular file"},
        {{"--image", "/dev/null"}, 252, ": it is a character device, such as a terminal, not a regular file"},
    };
    for (const auto& c : cases) {
        OldFirmwareRun run(test::OldFirmwareDrive("SST39SF010"));
        EXPECT_EQ(run.RunWithFiles(files, c.words).status, c.status) << c.words[1];
        // Searched in the joined text, as the long path can push the reason across a line break.
        EXPECT_NE(run.NotesAsOneLine().find(c.reason), std::string::npos) << run.pc.process.ClosingNotes();
        run.ExpectNotesFitTheTerminal();
        run.ExpectNoPortTouched();
    }

    // The temporary name is short: a name as long as the folder takes is
    // saved.
    const std::string longest = folder + "/" + std::string(255, 'n');
    // 255 bytes is the longest name the folder takes, against the 256 refused above. A temporary
    // name made by adding to the final one would be too long here.
    OldFirmwareRun run(test::OldFirmwareDrive("SST39SF010"));
    run.pc.trace.SetRecording(false);
    ASSERT_EQ(run.RunWithFiles(files, {"--read", longest}).status, 0) << run.pc.process.ClosingNotes();
    std::ifstream saved(longest, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()),
              test::OldFirmwareWindow());
    std::filesystem::remove_all(folder);
}

// A file name comes from outside: it reaches the terminal only as printable
// text, in lines that fit it, and whole.
TEST(ImageFile, AFileNameIsShownPrintableInLinesThatFitTheTerminal) {
    // Holds an escape and a bell byte, and at 112 characters is too long for one line of 80. The
    // letters are a separate string because an 'a' right after \x07 in the same literal would
    // count as another hex digit.
    const std::string name = "/images/\x1b]0;hello\x07" + std::string(90, 'a') + ".bin";
    // One '?' for each control byte, with everything else kept, so the name is neither shortened
    // nor shifted.
    const std::string shown = "/images/?]0;hello?" + std::string(90, 'a') + ".bin";
    const struct {
        const char* what;
        const char* option;
        // The size of a file that already has this name, or empty for none. Three bytes are enough
        // to make a backup refuse the name.
        std::optional<std::size_t> fileBytes;
    } cases[] = {
        {"a missing image", "--image", std::nullopt},
        {"an image too large", "--image", kWindow + 1},
        {"a backup there already", "--backup", 3},
        {"a backup made before an erase that fails", "--backup", std::nullopt},
    };
    for (const auto& c : cases) {
        OldFirmwareRun run(test::OldFirmwareDrive(
            "AT49F001NT", {.eraseFault = sim::EraseFault::Dq5Rises, .eraseDq5AfterNs = 200'000'000}));
        run.pc.trace.SetRecording(false);
        // Indexing creates the entry, and resize fills it with zeros; only its presence and length
        // matter here.
        if (c.fileBytes) run.pc.files.files[name].resize(*c.fileBytes);
        // All four runs have to fail, since the notes that carry the name come with the failure.
        // In the last one the backup succeeds and the erase after it does not.
        EXPECT_NE(run.Run({c.option, name}).status, 0) << c.what;
        run.ExpectNotesFitTheTerminal();
        // Joins the lines again by cutting each line break with the indent behind it. At the final
        // break no further text is found, and the erase then takes everything to the end of the
        // string.
        std::string notes = run.pc.process.ClosingNotes();
        // A name cut across lines goes on after the continuation's indent.
        for (std::size_t at; (at = notes.find('\n')) != std::string::npos;)
            notes.erase(at, notes.find_first_not_of(' ', at + 1) - at);
        EXPECT_NE(notes.find(shown), std::string::npos) << c.what << ": " << run.pc.process.ClosingNotes();
    }
}

}  // namespace
