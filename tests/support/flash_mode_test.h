#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "flash/flash_access.h"
#include "sim/pc.h"
#include "tests/support/flash_mode_channel.h"
#include "timing/tick_countdown.h"

namespace test {

// A simulated PC with a FlashModeChannel at the given base port and the tick
// hook in place: what the flash operations find once a drive is in flash
// mode.
class FlashModeTest : public ::testing::Test {
protected:
    explicit FlashModeTest(std::uint16_t basePort = 0x1F0) : basePort_(basePort) {
        timing::TickCountdown = 0;
        timing::InstallTickHook(pc.machine);
        pc.machine.Claim(basePort_, 8, channel);
    }
    ~FlashModeTest() override { timing::RemoveTickHook(pc.machine); }

    flash::FlashAccess Access() { return {pc.platform.ports, pc.machine, basePort_, 0x80}; }

    sim::Pc pc;
    FlashModeChannel channel;

private:
    std::uint16_t basePort_;
};

}  // namespace test
