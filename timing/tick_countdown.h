#pragma once
#include <atomic>
#include <concepts>
#include <cstdint>

#include "platform/timer_interrupt.h"

namespace timing {

// Timer ticks left in the running wait. The main flow stores and loads it
// whole; the tick handler decrements it, never below 0. A lock-free atomic
// keeps both single accesses when the tick source is another thread.
extern std::atomic<std::uint16_t> TickCountdown;
static_assert(std::atomic<std::uint16_t>::is_always_lock_free);

inline constexpr double kTicksPerSecond = 18.2065;

// Handler that InstallTickHook puts into vector 0x1C.
void TickHandler(platform::TimerInterrupt& timer);

// True when the hook was put in now; false when it was in place already.
bool InstallTickHook(platform::TimerInterrupt& timer);
// True when the saved vector was put back; false when the vector does not
// hold TickHandler (nothing is changed then).
bool RemoveTickHook(platform::TimerInterrupt& timer);

// The wait with time-out: the countdown decides the result, not the
// condition, so a condition met on the pass in which the countdown reaches 0
// still counts as a time-out.
template <std::predicate Done>
[[nodiscard]] bool WaitTicks(std::uint16_t limitTicks, Done done) {
    TickCountdown.store(limitTicks, std::memory_order_relaxed);
    while (TickCountdown.load(std::memory_order_relaxed) != 0 && !done()) {
    }
    return TickCountdown.load(std::memory_order_relaxed) != 0;
}

}  // namespace timing
