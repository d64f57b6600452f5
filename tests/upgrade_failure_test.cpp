// Runs that fail after the drive is in flash mode: each ends with its error
// code, leaves the flash as far as it was written, and takes the drive out
// of flash mode.
#include <gtest/gtest.h>

#include "sim/jedec_flash_chip.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

// One simulated PC with one drive under test. Run returns its result without keeping it, so a test
// must store it in `last` before calling ExpectEnded.
struct Failing {
    sim::Pc pc;
    std::vector<std::uint8_t> bytes = tools::SampleImage();
    // Must stay below `bytes`: members are initialised in the order of their declaration, and this
    // one reads the image's size.
    std::string sizeText = std::to_string(bytes.size());

    explicit Failing(sim::DeviceSpec drive) : pc(Setup(std::move(drive))) { pc.trace.SetRecording(false); }
    static sim::PcSetup Setup(sim::DeviceSpec drive) {
        sim::PcSetup setup = sim::DefaultPcSetup({});
        setup.At(sim::kDefaultDrivePosition, std::move(drive));
        return setup;
    }
    test::ProgramRun Run() { return test::RunProgramOn(pc, app::FirmwareImage{sizeText.c_str(), bytes}, {"73KV"}); }
    sim::JedecFlashChip& Chip() { return pc.ChipAs<sim::JedecFlashChip>(sim::kDefaultDrivePosition); }
    bool Shows(std::string_view text) const { return pc.screen.Transcript().find(text) != std::string::npos; }
    // Checks the status and the error text, then that the run undid its own set-up although it
    // failed: the drive is out of flash mode, the BIOS tick handler is back and no heap block is
    // left.
    void ExpectEnded(int status, std::string_view message) {
        EXPECT_EQ(last.status, status);
        EXPECT_TRUE(last.exitedFromInside);
        EXPECT_TRUE(Shows(std::string("\n\n>>>ERR:") + std::string(message) + "\n")) << pc.screen.Transcript();
        // One leave command, and nothing sent after it: a second would mean that the clean-up ran
        // twice.
        EXPECT_EQ(pc.Drive(sim::kDefaultDrivePosition).LeaveCommands(), 1);
        EXPECT_EQ(pc.CommandsTo(sim::kDefaultDrivePosition).back(), sim::TargetDrive::kLeaveFlashMode);
        EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
        EXPECT_EQ(pc.heap.LiveBlocks(), 0u);
        EXPECT_TRUE(pc.ProtocolFaults().empty());
    }
    test::ProgramRun last{};
};

// The chip must be one FindChipTraits knows, as its result is dereferenced unchecked. The factory
// captures by value because it is called after this function has returned.
sim::DeviceSpec DriveWith(std::string_view chip, sim::ChipOptions options = {}) {
    const sim::ChipTraits traits = *sim::FindChipTraits(chip);
    return sim::device::TargetDrive([traits, options](sim::Machine& m) -> std::unique_ptr<sim::FlashChip> {
        return sim::MakeChip(traits, m, options);
    });
}

sim::DeviceSpec DriveWithCodes(std::uint8_t manufacturer, std::uint8_t device) {
    return sim::device::TargetDrive([=](sim::Machine& m) -> std::unique_ptr<sim::FlashChip> {
        return sim::MakeChip(sim::UnknownChipTraits(manufacturer, device), m,
                             {.contents = sim::InitialContents::OldFirmware});
    });
}

// An address in chunk 0 that the image changes from erased (0xFF).
std::uint32_t ChangedByteOfChunk0(const std::vector<std::uint8_t>& image, std::uint32_t from = 1) {
    // An erased cell already reads 0xFF, so a failed program of such a byte would go unnoticed.
    // The search has no end of its own: the image must hold another value at or after `from`.
    std::uint32_t a = from;
    while (image[a] == 0xFF) ++a;
    return a;
}

TEST(UpgradeFailure, UnknownChipEndsWithCode12BeforeAnyErase) {
    for (auto [manufacturer, device] : {std::pair{0xFF, 0xFF}, std::pair{0xDA, 0x00}, std::pair{0x12, 0x34}}) {
        Failing run(DriveWithCodes(static_cast<std::uint8_t>(manufacturer), static_cast<std::uint8_t>(device)));
        run.last = run.Run();
        run.ExpectEnded(243, "fail to identify the flash type!");
        EXPECT_EQ(run.Chip().Counts().chipErases, 0u);
        EXPECT_EQ(run.Chip().Counts().bytePrograms, 0u);
        // Neither the chip's type nor the erase is announced, which places the end of the run at
        // the identification.
        EXPECT_FALSE(run.Shows("Flash Type"));
        EXPECT_FALSE(run.Shows("Erasing"));
    }
}

// The two faults reach the same error by different ways: one chip toggles for ever, so only a time
// limit can end the wait, and the other reports its failure through DQ5 after 500 ms.
TEST(UpgradeFailure, EraseThatNeverEndsOrRaisesDq5EndsWithCode9) {
    for (sim::ChipOptions options : {sim::ChipOptions{.eraseFault = sim::EraseFault::ToggleNeverStops},
                                     sim::ChipOptions{.eraseFault = sim::EraseFault::Dq5Rises,
                                                      .eraseDq5AfterNs = 500'000'000}}) {
        Failing run(DriveWith("AT49F001NT", options));
        run.last = run.Run();
        run.ExpectEnded(246, "fail to erase flash!");
        EXPECT_EQ(run.Chip().Counts().bytePrograms, 0u);
    }
}

TEST(UpgradeFailure, FiveFailuresThenSuccessAreAccepted) {
    const auto image = tools::SampleImage();
    // Page write: the poll on byte 127 fails five times. Byte program: the
    // read-back of one byte fails five times. Either way chunk 0 is written
    // six times in full, every other chunk once.
    const struct {
        const char* chip;
        std::uint32_t address;
        // The image's 57872 bytes fill 452 chunks of 128 and 16 bytes of another, so 453 chunks.
        // Five repeats make 458 page writes, or 458 * 128 = 58624 byte programs on the other chip.
        unsigned pageWrites, bytePrograms;
    } cases[] = {
        {"W29EE011P", 127u, 453 + 5, 0},
        {"SST39SF010", ChangedByteOfChunk0(image), 0, (453 + 5) * 128},
    };
    for (const auto& c : cases) {
        // Five failures are one fewer than the six that end a run, so the sixth attempt must be
        // accepted.
        Failing run(DriveWith(c.chip, {.weakBytes = {sim::WeakByte{c.address, 5}}}));
        run.last = run.Run();
        EXPECT_EQ(run.last.status, 0) << c.chip << run.pc.screen.Transcript();
        EXPECT_EQ(std::vector<std::uint8_t>(run.Chip().Contents().begin(), run.Chip().Contents().begin() + 57872),
                  image);
        EXPECT_EQ(run.Chip().Counts().pageWrites, c.pageWrites) << c.chip;
        EXPECT_EQ(run.Chip().Counts().bytePrograms, c.bytePrograms) << c.chip;
        // Each chunk counted once, when it verified, however often it was written.
        EXPECT_TRUE(run.Shows(test::ChecksumLine(image) + "\nNew firmware upgrade successfully.")) << c.chip;
    }
}

TEST(UpgradeFailure, RetryPolicyCountsProgramAndVerifyFailuresTogether) {
    const auto image = tools::SampleImage();
    // Byte 127 is the one the page-write poll looks at; with 0xFF as its wanted value, the failed
    // writes could not be told from good ones.
    ASSERT_NE(image[127], 0xFF);
    const std::uint32_t early = ChangedByteOfChunk0(image);
    const struct {
        const char* what;
        // In the last case each of the six page writes uses up one failure of the early byte. The
        // first three already fail at the poll on byte 127; the next three pass it and fail at the
        // read-back. That makes six in all, and the kind of the last one sets the error code.
        std::vector<sim::WeakByte> weak;
        int status;
        const char* message;
    } cases[] = {
        {"six program failures", {{127, 6}}, 247, "fail to write flash!"},
        {"six verify failures", {{early, 6}}, 245, "verify flash failed!"},
        {"three and three", {{127, 3}, {early, 6}}, 245, "verify flash failed!"},
    };
    for (const auto& c : cases) {
        Failing run(DriveWith("W29EE011P", {.weakBytes = c.weak}));
        run.last = run.Run();
        run.ExpectEnded(c.status, c.message);
        // Exactly six programming calls of chunk 0, and nothing after it.
        EXPECT_EQ(run.Chip().Counts().pageWrites, 6u) << c.what;
        EXPECT_TRUE(run.Shows("\rUpdating.....00%\n\n>>>ERR:")) << c.what;
    }
}

TEST(UpgradeFailure, ByteThatRaisesDq5EndsWithCode8) {
    const auto image = tools::SampleImage();
    // 0x300 is the first byte of chunk 6. Its failure count is only 1, yet the run ends with an
    // error, so a failure shown by DQ5 is not made good by another attempt as the plain ones are.
    Failing run(DriveWith("AT49F001NT", {.weakBytes = {sim::WeakByte{0x300, 1, sim::ProgramFault::RaisesDq5}}}));
    run.last = run.Run();
    run.ExpectEnded(247, "fail to write flash!");
    // The chunks before the failing one are written.
    EXPECT_EQ(std::vector<std::uint8_t>(run.Chip().Contents().begin(), run.Chip().Contents().begin() + 0x300),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 0x300));
}

TEST(UpgradeFailure, DriveThatStopsAnsweringMidWayEndsWithCode8AndKeepsWhatWasWritten) {
    const auto image = tools::SampleImage();
    // The limit of 40000 address phases falls inside chunk 153, counted from 0: 153 chunks take
    // 153 * 260 = 39780, and one more would need 40040. The 220 left over have to cover what the
    // run does before its first chunk.
    Failing run(DriveWith("W29EE011P").DroppingOutAfter(40'000));
    run.last = run.Run();
    run.ExpectEnded(247, "fail to write flash!");
    const auto& contents = run.Chip().Contents();
    // A chunk takes 260 address phases (the command, 128 writes, the poll,
    // 128 read-backs), so 153 chunks are in before the drive drops out.
    const std::uint32_t written = 128 * 153;
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + written, contents.begin()));
    // The whole image must not be there, or the drive dropped out too late to test anything.
    EXPECT_FALSE(std::equal(image.begin(), image.end(), contents.begin()));
}

}  // namespace
