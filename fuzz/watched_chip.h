#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "fuzz/run_monitor.h"
#include "sim/flash_chip.h"

namespace fuzz {

// A flash chip that tells the run monitor when it is about to take a
// program or erase command (the unlock cycles, then 0xA0 or 0x80 at 0x5555),
// and is otherwise the chip it wraps.
class WatchedChip final : public sim::FlashChip {
public:
    WatchedChip(std::unique_ptr<sim::FlashChip> chip, RunMonitor& monitor, int position)
        : chip_(std::move(chip)), monitor_(monitor), position_(position) {}

    std::uint8_t ReadCycle(std::uint32_t address) override { return chip_->ReadCycle(address); }
    void WriteCycle(std::uint32_t address, std::uint8_t data) override {
        Follow(address, data);
        chip_->WriteCycle(address, data);
    }

private:
    struct Cycle {
        std::uint32_t address;
        std::uint8_t data;
    };
    static constexpr std::array<Cycle, 2> kUnlock = {{{0x5555, 0xAA}, {0x2AAA, 0x55}}};
    static constexpr std::uint8_t kProgram = 0xA0;
    static constexpr std::uint8_t kEraseSetup = 0x80;

    void Follow(std::uint32_t address, std::uint8_t data) {
        if (step_ < kUnlock.size()) {
            step_ = kUnlock[step_].address == address && kUnlock[step_].data == data ? step_ + 1 : 0;
            if (step_ == 0 && kUnlock[0].address == address && kUnlock[0].data == data) step_ = 1;
            return;
        }
        step_ = 0;
        if (address == 0x5555 && (data == kProgram || data == kEraseSetup)) monitor_.ChipAltering(position_);
    }

    std::unique_ptr<sim::FlashChip> chip_;
    RunMonitor& monitor_;
    int position_;
    std::size_t step_ = 0;
};

}  // namespace fuzz
