/*
 * Drives a timer-tick hook, a wait limited by ticks and a short delay paced by port 0x61 on a
 * simulated PC. Each test builds its own sim::Pc in the fixture, but the countdown is a global
 * shared by all of them, lowered by the hook's handler and used by WaitTicks. Tests that need it
 * to run down therefore install the hook first. Durations come from the simulated machine's clock,
 * so the limits hold for simulated time and not for the host's speed.
 */
#include <gtest/gtest.h>

#include "sim/pc.h"
#include "timing/refresh_toggle_delay.h"
#include "timing/tick_countdown.h"

namespace {

using timing::TickCountdown;

class Timing : public ::testing::Test {
protected:
    // The countdown outlives the fixture, so a value left by one test would otherwise reach the
    // next.
    void SetUp() override { TickCountdown = 0; }
    sim::Pc pc;
};

TEST_F(Timing, TickHandlerCountsDownToZeroAndAcknowledgesEveryTick) {
    ASSERT_TRUE(timing::InstallTickHook(pc.machine));
    TickCountdown = 2;
    pc.machine.WaitMs(1000);  // about 18 ticks
    EXPECT_EQ(TickCountdown, 0);
    // Only two ticks lower the countdown; the later ones find it at zero, where it must stay, and
    // still need their end-of-interrupt write.
    EXPECT_EQ(pc.machine.EndOfInterruptWrites(), pc.machine.TicksDelivered());
    EXPECT_GE(pc.machine.TicksDelivered(), 18u);
    EXPECT_TRUE(timing::RemoveTickHook(pc.machine));
}

TEST_F(Timing, InstallTwiceKeepsTheFirstSavedVectorAndRemoveTwiceChangesNothing) {
    EXPECT_TRUE(timing::InstallTickHook(pc.machine));
    EXPECT_FALSE(timing::InstallTickHook(pc.machine));
    EXPECT_EQ(pc.machine.ReadTickVector(), &timing::TickHandler);
    // Had the refused second install saved the vector again, this removal would put back
    // TickHandler itself instead of the BIOS handler.
    EXPECT_TRUE(timing::RemoveTickHook(pc.machine));
    EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
    EXPECT_FALSE(timing::RemoveTickHook(pc.machine));
    EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
}

void OtherHandler(platform::TimerInterrupt&) {}

TEST_F(Timing, RemoveLeavesAVectorThatSomeoneElseReplacedAlone) {
    EXPECT_FALSE(timing::RemoveTickHook(pc.machine));
    ASSERT_TRUE(timing::InstallTickHook(pc.machine));
    pc.machine.WriteTickVector(&OtherHandler);
    // Removal restores the saved vector only while the current one is still the hook's own;
    // otherwise it would cut out the handler installed later.
    EXPECT_FALSE(timing::RemoveTickHook(pc.machine));
    EXPECT_EQ(pc.machine.ReadTickVector(), &OtherHandler);
}

TEST_F(Timing, WithoutTheHookTheBiosHandlerGetsTheTicksAndNothingCountsDown) {
    TickCountdown = 5;
    pc.machine.WaitMs(1000);
    EXPECT_EQ(TickCountdown, 5);
    EXPECT_EQ(pc.machine.EndOfInterruptWrites(), 0u);
}

TEST_F(Timing, TwoTickWaitThatNeverHoldsEndsAfterOneToTwoTickPeriods) {
    ASSERT_TRUE(timing::InstallTickHook(pc.machine));
    const double period = 1e9 / timing::kTicksPerSecond;
    // The waits start at different points within a tick period. Begun just before a tick, a
    // two-tick wait loses nearly all of its first period, hence the range of one to two periods.
    for (std::uint64_t offsetUs : {0u, 1u, 20'000u, 54'000u}) {
        pc.machine.Advance(offsetUs * 1000);
        const std::uint64_t start = pc.machine.NowNs();
        EXPECT_FALSE(timing::WaitTicks(2, [&] { return pc.platform.ports.In8(0x1F7) == 0x00; }));
        const double waited = static_cast<double>(pc.machine.NowNs() - start);
        EXPECT_GE(waited, period - 2000) << offsetUs;
        EXPECT_LE(waited, 2 * period + 2000) << offsetUs;
    }
}

TEST_F(Timing, WaitWhoseConditionHoldsAtOnceSucceedsAfterOnePoll) {
    ASSERT_TRUE(timing::InstallTickHook(pc.machine));
    int polls = 0;
    EXPECT_TRUE(timing::WaitTicks(2, [&] { return ++polls == 1; }));
    EXPECT_EQ(polls, 1);
}

TEST_F(Timing, AWaitThatFindsItsCountdownRunOutLooksOnceMoreAndTakesThatAnswer) {
    // The countdown runs out during the first look, as when the process is
    // kept off the processor for two ticks.
    for (const bool holdsMeanwhile : {true, false}) {
        int looks = 0;
        EXPECT_EQ(timing::WaitTicks(2,
                                    [&] {
                                        if (++looks > 1) return holdsMeanwhile;
                                        // Zeroing the countdown here plays the part of the tick
                                        // handler. A wait that judged by the countdown alone would
                                        // miss a condition that became true meanwhile.
                                        TickCountdown = 0;
                                        return false;
                                    }),
                  holdsMeanwhile);
        EXPECT_EQ(looks, 2);
    }
}

TEST_F(Timing, RefreshToggleDelayOfZeroStepsReadsNoPort) {
    timing::RefreshToggleDelay(pc.platform.ports, pc.machine, 0);
    EXPECT_TRUE(pc.trace.Accesses().empty());
}

TEST_F(Timing, RefreshToggleDelayStepsLastAboutFifteenMicroseconds) {
    const std::uint64_t start = pc.machine.NowMicros();
    timing::RefreshToggleDelay(pc.platform.ports, pc.machine, 10);
    const std::uint64_t took = pc.machine.NowMicros() - start;
    // Ten steps of about 15 microseconds make 150; the upper limit allows roughly twice that.
    EXPECT_GE(took, 150u);
    EXPECT_LE(took, 320u);
    for (const auto& access : pc.trace.Accesses()) EXPECT_EQ(access.port, 0x61);
}

// A port 0x61 whose toggle bit never moves must not hang the delay.
class StuckPortB final : public sim::PortDevice {
public:
    std::uint8_t Read8(std::uint16_t) override { return 0x00; }
    void Write8(std::uint16_t, std::uint8_t) override {}
};

TEST_F(Timing, RefreshToggleDelayWithAStuckBitEndsByTheClock) {
    StuckPortB stuck;
    pc.machine.Claim(0x61, 1, stuck);
    const std::uint64_t start = pc.machine.NowMicros();
    timing::RefreshToggleDelay(pc.platform.ports, pc.machine, 3);
    // Each of the three steps must give up by the clock after kRefreshStepMaxMicros, with 2
    // microseconds of slack per step.
    EXPECT_LE(pc.machine.NowMicros() - start, 3 * (timing::kRefreshStepMaxMicros + 2));
}

}  // namespace
