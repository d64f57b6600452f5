#include <gtest/gtest.h>

#include <chrono>

#include "platform/linux/tick_schedule.h"

namespace {

using namespace std::chrono_literals;
using realpc::TickSchedule;

TEST(TickSchedule, TicksFallAt18Point2065HertzWithoutDrift) {
    EXPECT_EQ(TickSchedule::Offset(0), 0ns);
    EXPECT_EQ(TickSchedule::Offset(1), 54'925'438ns);  // 10000 s / 182065, rounded down
    EXPECT_EQ(TickSchedule::Offset(182065), 10'000s);
    // A day's worth of ticks: each offset is computed from the start, so the
    // rounding of single ticks never adds up.
    EXPECT_EQ(TickSchedule::Offset(182065 * 9 + 1), 90'000s + 54'925'438ns);
    EXPECT_EQ(TickSchedule::Offset(1'000'000'000) - TickSchedule::Offset(999'999'999), 54'925'439ns);
}

TEST(TickSchedule, KeepsTheAbsoluteScheduleWhenTicksAreDeliveredALittleLate) {
    const TickSchedule::Clock::time_point start{};
    TickSchedule schedule(start);
    for (std::uint64_t n = 1; n <= 100; ++n) {
        ASSERT_EQ(schedule.NextTick(), start + TickSchedule::Offset(n));
        schedule.Delivered(schedule.NextTick() + 40ms);  // late, but before the next is due
    }
}

TEST(TickSchedule, DropsTicksMissedWhileTheThreadCouldNotRun) {
    const TickSchedule::Clock::time_point start{};
    TickSchedule schedule(start);
    const auto woke = start + 1s;  // about 18 ticks overdue
    schedule.Delivered(woke);
    EXPECT_EQ(schedule.NextTick(), woke + TickSchedule::Offset(1));
}

}  // namespace
