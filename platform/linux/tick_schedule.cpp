/*
 * Computes tick times from a tick count in integer arithmetic, and moves the starting point when
 * delivery falls a whole tick behind.
 */
#include "platform/linux/tick_schedule.h"

#include <limits>

namespace realpc {
namespace {

constexpr std::uint64_t kTicksPerCycle = 182065;
constexpr std::int64_t kCycleNanoseconds = 10'000'000'000'000;  // 10000 s
static_assert(std::numeric_limits<std::int64_t>::max() / kCycleNanoseconds >= kTicksPerCycle,
              "a tick's offset inside one cycle is computed in 64 bits");

}  // namespace

std::chrono::nanoseconds TickSchedule::Offset(std::uint64_t n) {
    const auto cycles = static_cast<std::int64_t>(n / kTicksPerCycle);
    // Rounds down to the nanosecond: tick 1 falls at 54,925,438 ns, and tick 182065 at exactly
    // 10000 s.
    const auto within = static_cast<std::int64_t>((n % kTicksPerCycle) * kCycleNanoseconds / kTicksPerCycle);
    return std::chrono::nanoseconds(cycles * kCycleNanoseconds + within);
}

void TickSchedule::Delivered(Clock::time_point now) {
    ++count_;
    // With count_ already raised, NextTick() is the tick after the one just delivered.
    if (NextTick() <= now) {
        start_ = now;
        count_ = 0;
    }
}

}  // namespace realpc
