#pragma once
#include <atomic>
#include <concepts>
#include <cstdint>

#include "platform/timer_interrupt.h"
#include "timing/poll_with_last_look.h"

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

// A wait of limitTicks on the countdown: true once done holds, false once
// done failed a look made after the countdown had reached 0. The countdown is
// read with acquire order, so that the look after it cannot move before it.
template <std::predicate Done>
[[nodiscard]] bool WaitTicks(std::uint16_t limitTicks, Done done) {
    TickCountdown.store(limitTicks, std::memory_order_relaxed);
    return PollWithLastLook([] { return TickCountdown.load(std::memory_order_acquire) == 0; }, done);
}

}  // namespace timing
