/*
 * Drives the program into its failure exits and checks what is left behind: the error text and its
 * colours, the exit status, the tick vector and the heap. Failures are provoked from outside, by
 * an empty image, by a chosen allocation that fails or by a drive that drops out in the middle of
 * a run. In the simulation the process exit is an exception, so control comes back to the test and
 * the state of the PC can still be read. A watcher placed between program and PC also records the
 * order of the cleanup steps.
 */
#include <gtest/gtest.h>

#include "app/banners.h"
#include "app/error_codes.h"
#include "support/program_run.h"

namespace {

using test::RunProgramOn;

// The text written from the error line on, as one string, and its colours.
std::string TextFrom(const sim::ScreenModel& screen, std::string_view marker) {
    const std::string& all = screen.Transcript();
    const std::size_t at = all.find(marker);
    // A missing marker gives an empty string, so the comparison fails with a readable message;
    // substr at npos would throw instead.
    return at == std::string::npos ? std::string() : all.substr(at);
}

TEST(FailExit, NoImageEndsWithErrorLineShortBannerAndStatus242) {
    sim::Pc pc;
    const app::FirmwareImage noImage{app::kImagePlaceholder, {}};
    const auto run = RunProgramOn(pc, noImage, {"73KV"});
    ASSERT_TRUE(run.exitedFromInside);
    // The status is 255 minus the error code, so 242 means code 13.
    EXPECT_EQ(run.status, 242);
    EXPECT_EQ(TextFrom(pc.screen, "\n\n>>>ERR"), "\n\n>>>ERR:fail to upgrade memory buffer!\n\n>>>F A I L !\n");

    const auto& segments = pc.screen.Segments();
    // The checks below step back three segments from the end, which is valid only if there are
    // that many.
    ASSERT_GE(segments.size(), 3u);
    const auto last = segments.end();
    EXPECT_EQ((last - 3)->text, "\n\n>>>ERR:fail to upgrade memory buffer!\n");
    EXPECT_EQ((last - 3)->attribute, 0x0C);
    EXPECT_EQ((last - 2)->text, "\n>>>F A I L !");
    EXPECT_EQ((last - 2)->attribute, 0x8C);  // light red, blinking
    EXPECT_EQ((last - 1)->text, "\n");
    EXPECT_EQ((last - 1)->attribute, 0x07);
    // The segments show the colours of text already written; this is the colour left set for
    // whatever is written next.
    EXPECT_EQ(pc.screen.Attribute(), 0x07);

    EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
    EXPECT_EQ(pc.heap.LiveBlocks(), 0u);
    // Only the drive object's device select: no position was taken, so no
    // vendor command went anywhere.
    EXPECT_EQ(pc.trace.TaskFileWrites(0x1F0), "DriveHead=B0");
    // The second channel must see no write at all, not even a device select.
    EXPECT_EQ(pc.trace.TaskFileWrites(0x170), "");
}

TEST(FailExit, LargeBannerReplacesTheShortLine) {
    sim::Pc pc;
    const app::FirmwareImage noImage{"api", {}};
    const auto run = RunProgramOn(pc, noImage, {"73KV", "/f"});
    EXPECT_EQ(run.status, 242);
    std::string expected = "\n\n>>>ERR:fail to upgrade memory buffer!\n";
    // The banner lines are joined as they stand, with nothing put between them, so their line ends
    // have to come from the table itself.
    for (std::string_view line : app::kLargeFail) expected += line;
    expected += "\n";
    EXPECT_EQ(TextFrom(pc.screen, "\n\n>>>ERR"), expected);
    EXPECT_EQ(pc.screen.Transcript().find(">>>F A I L !"), std::string::npos);
}

TEST(FailExit, SecondImageBlockMissingEndsWithCode11AndReleasesTheFirst) {
    sim::Pc pc;
    test::TestImage image(40000);
    // The drive object, its buffer, block 0, then block 1 fails.
    pc.heap.FailAllocation(4);
    const auto run = RunProgramOn(pc, image.Image(), {"73KV"});
    ASSERT_TRUE(run.exitedFromInside);
    EXPECT_EQ(run.status, 244);
    EXPECT_NE(pc.screen.Transcript().find(">>>ERR:fail to allocate memory!\n"), std::string::npos);
    // The refused request is counted as well, so 4 means that nothing more was asked for after it.
    EXPECT_EQ(pc.heap.Allocations(), 4);
    EXPECT_EQ(pc.heap.LiveBlocks(), 0u);
    EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
}

TEST(FailExit, NoMemoryForTheDriveObjectOrItsBufferEndsWithCode11BeforeAnyProbe) {
    // Request 1 is the drive object and 2 its buffer. Both end in code 11, as 255 - 11 = 244.
    for (int failing : {1, 2}) {
        sim::Pc pc;
        test::TestImage image(1000);
        pc.heap.FailAllocation(failing);
        const auto run = RunProgramOn(pc, image.Image(), {"73KV"});
        EXPECT_EQ(run.status, 244) << failing;
        EXPECT_EQ(pc.heap.LiveBlocks(), 0u) << failing;
        EXPECT_EQ(pc.screen.Transcript().find("Check IDE"), std::string::npos) << failing;
    }
}

TEST(ErrorTable, EveryCodeHasItsMessageAndStatus) {
    EXPECT_EQ(app::kErrorMessages[app::kErrorInitIdePortCheck], "fail to initial IDE port, check the IDE port!");
    EXPECT_EQ(app::kErrorMessages[app::kErrorSelection], "Error Selection");
    // Codes 0 to 15 map to statuses 255 down to 240, so no error status can be mistaken for the 0
    // of a pass.
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(app::ExitStatusFor(static_cast<app::ErrorCode>(code)), 255 - code);
    }
}

}  // namespace

namespace {

// What the ports and the tick vector see of the way out: the leave command
// and every change of the vector, each with the blocks still on the heap.
class WayOutWatch final : public platform::PortIo, public platform::TimerInterrupt {
public:
    explicit WayOutWatch(sim::Pc& pc) : pc_(pc) {}
    std::string events;

    std::uint8_t In8(std::uint16_t port) override { return pc_.trace.In8(port); }
    std::uint16_t In16(std::uint16_t port) override { return pc_.trace.In16(port); }
    void Out8(std::uint16_t port, std::uint8_t value) override {
        // The low three bits are 7 for the command register of either channel, 0x1F7 or 0x177, so
        // the same value written to a data or sector register is not noted.
        if ((port & 7) == 7 && value == sim::TargetDrive::kLeaveFlashMode) {
            // Read before the write is passed on, so the note shows the vector as it was when the
            // command was issued.
            const bool hooked = pc_.machine.ReadTickVector() != &sim::Machine::BiosTickHandler;
            Note(hooked ? "leave(hooked," : "leave(unhooked,");
        }
        pc_.trace.Out8(port, value);
    }
    void Out16(std::uint16_t port, std::uint16_t value) override { pc_.trace.Out16(port, value); }
    platform::TickHandlerFn ReadTickVector() override { return pc_.machine.ReadTickVector(); }
    void WriteTickVector(platform::TickHandlerFn handler) override {
        // Putting the BIOS handler back counts as unhooking, and any other handler as hooking.
        Note(handler == &sim::Machine::BiosTickHandler ? "unhook(" : "hook(");
        pc_.machine.WriteTickVector(handler);
    }
    void AcknowledgeInterrupt() override { pc_.machine.AcknowledgeInterrupt(); }

private:
    void Note(const std::string& what) {
        // The number is the count of live blocks at that moment. The closing space is part of each
        // note, so the expected strings end with one too.
        events += what + std::to_string(pc_.heap.LiveBlocks()) + ") ";
    }
    sim::Pc& pc_;
};

TEST(WayOut, FailExitUnhooksThenFreesTheDriveThenLeavesAndTheDestructorLeavesFirst) {
    // Blocks on the heap: the drive object, its buffer, the image block.
    const struct {
        const char* name;
        sim::DeviceSpec drive;
        int status;
        // In the failure, 2 at the unhook are the drive object and its buffer, and 0 at the leave
        // command means they were freed before it. In the pass the command goes out while the
        // vector is still hooked and both blocks are live.
        const char* events;
    } cases[] = {
        // The image block is freed before the vector is put back.
        {"a failure", sim::device::TargetDrive().DroppingOutAfter(400), 247,
         "hook(0) unhook(2) leave(unhooked,0) "},
        // The blocks were freed at the end of the sequence; the drive object goes last.
        {"a pass", sim::device::TargetDrive(), 0, "hook(0) leave(hooked,2) unhook(2) "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::PcSetup setup = sim::DefaultPcSetup({});
        setup.At(sim::kDefaultDrivePosition, c.drive);
        sim::Pc pc(setup);
        WayOutWatch watch(pc);
        // The watcher is passed twice, as the ports and as the timer interrupt, so both kinds of
        // event land in one string in their true order.
        platform::Platform watched{watch, pc.screen, pc.keyboard, pc.machine, watch, pc.process, pc.heap, pc.files};
        test::TestImage image(1024);
        std::vector<std::string_view> args = {"73KV"};
        // A pass returns its status and a failure exit throws it; both paths end in this variable.
        // The starting -1 matches neither case.
        int status = -1;
        try {
            status = app::RunProgram(watched, image.Image(), args);
        } catch (const sim::ProcessExit& exit) {
            status = exit.status;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(watch.events, c.events);
        EXPECT_EQ(pc.heap.LiveBlocks(), 0u);
    }
}

TEST(FailExit, EndsOnBlackWhateverTheBackgroundWas) {
    sim::Pc pc;
    test::TestImage image(1024);
    app::FirmwareUpgrader upgrader(pc.platform, image.Image());
    pc.screen.SetBackground(platform::Background::Blue);
    // Called directly, without a run before it, so the blue background set above is still in force
    // when the exit begins.
    EXPECT_THROW(upgrader.FailExit(app::kErrorAbortByUser), sim::ProcessExit);
    EXPECT_EQ(pc.screen.Attribute(), sim::ScreenModel::MakeAttribute(7, platform::Background::Black));
    EXPECT_EQ(pc.screen.Segments().back().text, "\n");
    EXPECT_EQ(pc.screen.Segments().back().attribute, 0x07);
}

}  // namespace
