// The PC's word on why no drive was found (an AHCI controller, a card not
// taken): told after a run only when no position held a CD-ROM drive.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/temporary_folder.h"
#include "trace/recorder.h"

namespace {

constexpr std::string_view kNote = "73KV: this PC has an AHCI controller.\n";

TEST(NoDriveNote, ToldOnlyWhenNoPositionHoldsACdromDrive) {
    const struct {
        const char* what;
        sim::PcSetup setup;
        int status;
        bool told;
    } cases[] = {
        {"nothing anywhere", sim::PcSetup{}.KeyAtPrompt('0'), 240, true},
        {"a hard disk only", sim::PcSetup{}.At(0, sim::device::AtaDisk()).KeyAtPrompt(platform::kKeyEsc), 241, true},
        {"a CD-ROM drive of another model",
         sim::PcSetup{}.At(3, sim::device::Atapi(0x05, "QEMU", "QEMU DVD-ROM", "2.5+")).KeyAtPrompt('0'), 240, false},
        {"the drive", sim::PcSetup{}.At(2, sim::device::TargetDrive()).KeyAtPrompt(platform::kKeyEsc), 241, false},
    };
    const test::TestImage image(1000);
    for (const auto& c : cases) {
        sim::Pc pc(c.setup);
        pc.trace.SetRecording(false);
        pc.platform.noDriveNote = kNote;
        const test::ProgramRun run = test::RunProgramOn(pc, image.Image(), {"73KV"});
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(pc.process.ClosingNotes().find(kNote) != std::string::npos, c.told)
            << c.what << ": " << pc.process.ClosingNotes();
    }
}

// The drive on a RAID card whose channels are not taken: the search's own
// words, through a run recorded into a trace, as the real PC runs it.
TEST(NoDriveNote, TheSearchsWordsReachARecordedRun) {
    test::TemporaryFolder folder("no-drive-note");
    sim::Pc pc(sim::PcSetup{}
                   .Channel(sim::channel::Pci("0000:04:00.0", 1, 0xD000, 0xD008).Ids(0x1283, 0x8212).ConfigByte(0x50, 1))
                   .At(4, sim::device::TargetDrive())
                   .KeyAtPrompt(platform::kKeyEsc));
    const ide::DiscoveredChannels found = pc.Discover();
    const std::string advice = found.UnreachableDriveAdvice();
    ASSERT_NE(advice.find("does not take"), std::string::npos) << advice;
    pc.platform.noDriveNote = advice;
    const std::vector<std::string> words = {"73KV", "--trace", folder.Path("run.trace")};
    const std::vector<std::string_view> args(words.begin(), words.end());
    trace::Recorder recorder(pc.platform, args, nullptr, found.channels);
    const test::TestImage image(1000);
    const test::ProgramRun run = test::RunProgramOn(recorder.Traced(), image.Image(), words, found.channels);
    recorder.Finish(run.status);
    EXPECT_EQ(run.status, 241);
    EXPECT_NE(pc.process.ClosingNotes().find(advice), std::string::npos) << pc.process.ClosingNotes();
}

}  // namespace
