// A request to stop the process (Ctrl-C, hang-up, termination on the real
// PC) ends the run like Esc until the chip erase begins; from then on it is
// held, and the run ends as it would have without it.
#include <gtest/gtest.h>

#include <functional>

#include "app/progress_line.h"
#include "sim/jedec_flash_chip.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

// The chip, with a stop request made as its given write cycle arrives.
class StopAtWriteCycle final : public sim::FlashChip {
public:
    StopAtWriteCycle(std::unique_ptr<sim::JedecFlashChip> chip, int cycle, std::function<void()> stop)
        : chip_(std::move(chip)), stopAt_(cycle), stop_(std::move(stop)) {}

    std::uint8_t ReadCycle(std::uint32_t address) override { return chip_->ReadCycle(address); }
    void WriteCycle(std::uint32_t address, std::uint8_t data) override {
        if (++writes_ == stopAt_) stop_();
        chip_->WriteCycle(address, data);
    }
    sim::JedecFlashChip& Chip() { return *chip_; }

private:
    std::unique_ptr<sim::JedecFlashChip> chip_;
    int writes_ = 0;
    int stopAt_;
    std::function<void()> stop_;
};

TEST(StopRequest, EndsTheRunLikeEscBeforeTheEraseAndIsHeldFromItOn) {
    // Write cycles of an SST39SF010 run: 1 to 3 the identification command,
    // 4 to 6 the return to reading, 7 to 12 the chip erase, then programming.
    const struct {
        int cycle;
        int status;
    } cases[] = {{1, 241}, {6, 241}, {7, 0}, {12, 0}, {500, 0}};
    const std::vector<std::uint8_t> image = tools::SampleImage();
    const std::string sizeText = std::to_string(image.size());
    for (const auto& c : cases) {
        sim::Pc* running = nullptr;
        sim::Pc pc(sim::DefaultPcSetup([&](sim::Machine& machine) -> std::unique_ptr<sim::FlashChip> {
            return std::make_unique<StopAtWriteCycle>(
                sim::MakeChip("SST39SF010", machine, {.contents = sim::InitialContents::OldFirmware}), c.cycle,
                [&] { running->process.RequestStop(); });
        }));
        running = &pc;
        pc.trace.SetRecording(false);
        const auto before = pc.ChipAs<StopAtWriteCycle>(sim::kDefaultDrivePosition).Chip().Contents();

        const auto result = test::RunProgramOn(pc, app::FirmwareImage{sizeText.c_str(), image}, {"73KV"});
        auto& chip = pc.ChipAs<StopAtWriteCycle>(sim::kDefaultDrivePosition).Chip();
        const std::vector<std::uint8_t> written(chip.Contents().begin(), chip.Contents().begin() + image.size());
        EXPECT_EQ(result.status, c.status) << c.cycle;
        if (c.status == 241) {
            EXPECT_NE(pc.screen.Transcript().find("\n\n>>>ERR:Abort by user!\n"), std::string::npos) << c.cycle;
            EXPECT_EQ(chip.Counts().chipErases, 0u) << c.cycle;
            EXPECT_EQ(chip.Contents(), before) << c.cycle;
        } else {
            EXPECT_NE(pc.screen.Transcript().find("New firmware upgrade successfully."), std::string::npos) << c.cycle;
            EXPECT_EQ(written, image) << c.cycle;
        }
        // A held request is acknowledged on the progress line within a chunk,
        // once, and the figures go on in front of it.
        const std::string& shown = pc.screen.Transcript();
        const std::size_t ack = shown.find(app::kStopHeldText);
        EXPECT_EQ(ack != std::string::npos, c.status == 0) << c.cycle;
        EXPECT_EQ(ack, shown.rfind(app::kStopHeldText)) << c.cycle;
        if (c.status == 0) {
            EXPECT_LT(ack, shown.find("\rUpdating..... 1%")) << c.cycle;
            EXPECT_NE(pc.screen.Text().find("Updating.....100%" + std::string(app::kStopHeldText)), std::string::npos)
                << c.cycle;
        }
        // A held request is told of once the run has ended; one that stopped the run needs no word.
        EXPECT_EQ(pc.process.ClosingNotes().find("73KV: a request to stop (Ctrl-C, Ctrl-\\, a hang-up, a "
                                                 "termination request or\nanother signal) came while the flash "
                                                 "chip was being rewritten. It was held"),
                  c.status == 0 ? 0 : std::string::npos)
            << c.cycle;
        EXPECT_EQ(pc.Drive(sim::kDefaultDrivePosition).LeaveCommands(), 1) << c.cycle;
        EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler) << c.cycle;
        EXPECT_TRUE(pc.ProtocolFaults().empty()) << c.cycle;
    }
}

}  // namespace
