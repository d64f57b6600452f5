#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/error_codes.h"
#include "sim/pc.h"
#include "support/program_run.h"

namespace {

namespace device = sim::device;

constexpr std::uint8_t kLeaveFlashMode = 0x81;

int Count(const std::vector<std::uint8_t>& commands, std::uint8_t command) {
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

struct RunCase {
    const char* name;
    sim::PcSetup setup;
    int status;
    const char* errorLine;  // nullptr for a quiet stop or a pass
    std::array<int, 4> flashEntries;  // flash-mode entries each position received, each left again
};

// How the whole program ends after each outcome of the drive search: a
// wrong model or version stops quietly, every other outcome but success
// fails with its error code, and no drive is left in flash mode. After a
// successful retry the upgrade goes on only on the drive the user chose and
// this run checked.
TEST(DriveSearchRun, EachOutcomeEndsTheRunItsOwnWay) {
    const RunCase cases[] = {
        {"wrong model", sim::PcSetup{}.At(3, device::TargetDrive().Model("OTHER", "DRIVE")).KeyAtPrompt('3'), 2,
         nullptr, {0, 0, 0, 0}},
        {"wrong version", sim::PcSetup{}.At(3, device::TargetDrive().Revision("72KV")).KeyAtPrompt('3'), 2, nullptr,
         {0, 0, 0, 0}},
        {"Esc", sim::PcSetup{}.At(3, device::TargetDrive()).KeyAtPrompt(platform::kKeyEsc), 241, "Abort by user!",
         {0, 0, 0, 0}},
        {"end of input", sim::PcSetup{}.At(3, device::TargetDrive()), 241, "Abort by user!", {0, 0, 0, 0}},
        {"empty position", sim::PcSetup{}.At(3, device::TargetDrive()).KeyAtPrompt('1'), 240, "Error Selection",
         {0, 0, 0, 0}},
        {"no drive answers the entry",
         sim::PcSetup{}.At(0, device::AtaDisk()).At(3, device::TargetDrive().IgnoringFlashEntry()).KeyAtPrompt('3'),
         254, "fail to initial IDE port, check the IDE port!", {0, 0, 0, 2}},
        // The retry never reaches a drive the user did not choose.
        {"another drive of the model beside a chosen drive that never answers",
         sim::PcSetup{}
             .At(0, device::AtaDisk())
             .At(2, device::TargetDrive())
             .At(3, device::TargetDrive().IgnoringFlashEntry())
             .KeyAtPrompt('3'),
         254, "fail to initial IDE port, check the IDE port!", {0, 0, 0, 2}},
        {"the chosen drive answers the retry beside another drive of the model",
         sim::PcSetup{}
             .At(2, device::TargetDrive().IgnoringFirstFlashEntries(1))
             .At(3, device::TargetDrive())
             .KeyAtPrompt('2'),
         0, nullptr, {0, 0, 2, 0}},
        // Its second inquiry failed, so its model and version were never
        // checked: the retry sends nothing.
        {"the chosen drive unchecked",
         sim::PcSetup{}.At(3, device::TargetDrive().Inquiry(sim::InquiryFault::EndsWithError, 1)).KeyAtPrompt('3'),
         254, "fail to initial IDE port, check the IDE port!", {0, 0, 0, 0}},
        // Esc while the chosen drive stops its disc is the user's answer.
        {"Esc during the disc stop",
         sim::PcSetup{}
             .At(2, device::TargetDrive())
             .At(3, device::TargetDrive().SpinDownNs(3'000'000'000))
             .KeyAtPrompt('3')
             .Key(sim::KeyAt(platform::kKeyEsc, 1'500'000'000)),
         241, "Abort by user!", {0, 0, 0, 0}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Pc pc(c.setup);
        const test::TestImage bytes(1024);
        const test::ProgramRun run = test::RunProgramOn(pc, bytes.Image(), {"C:\\73KV.EXE"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.exitedFromInside, c.errorLine != nullptr);
        const std::string& transcript = pc.screen.Transcript();
        EXPECT_EQ(transcript.find("P A S S") != std::string::npos, c.status == 0);
        EXPECT_EQ(transcript.find("F A I L") != std::string::npos, c.errorLine != nullptr);
        if (c.errorLine != nullptr) {
            EXPECT_NE(transcript.find(std::string(">>>ERR:") + c.errorLine), std::string::npos);
        }
        for (ide::IdePosition p = 0; p < 4; ++p) {
            EXPECT_EQ(Count(pc.CommandsTo(p), sim::TargetDrive::kEnterFlashMode), c.flashEntries[p]) << p;
            EXPECT_EQ(Count(pc.CommandsTo(p), kLeaveFlashMode), c.flashEntries[p] != 0 ? 1 : 0) << p;
        }
        EXPECT_EQ(pc.ProtocolFaults(), std::vector<std::string>{});
        EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
    }
}

}  // namespace
