#include "timing/tick_countdown.h"

namespace timing {

std::atomic<std::uint16_t> TickCountdown{0};

namespace {
// The vector that held 0x1C before TickHandler; meaningful while installed.
platform::TickHandlerFn SavedTickVector = nullptr;
}  // namespace

void TickHandler(platform::TimerInterrupt& timer) {
    // Test and decrement as one step: a store by the main flow in between
    // makes the exchange fail and the handler decrements the new value.
    std::uint16_t left = TickCountdown.load(std::memory_order_relaxed);
    while (left != 0 &&
           !TickCountdown.compare_exchange_weak(left, static_cast<std::uint16_t>(left - 1),
                                                std::memory_order_relaxed)) {
    }
    timer.AcknowledgeInterrupt();
}

bool InstallTickHook(platform::TimerInterrupt& timer) {
    if (timer.ReadTickVector() == &TickHandler) return false;
    SavedTickVector = timer.ReadTickVector();
    timer.WriteTickVector(&TickHandler);
    return true;
}

bool RemoveTickHook(platform::TimerInterrupt& timer) {
    if (timer.ReadTickVector() != &TickHandler) return false;
    timer.WriteTickVector(SavedTickVector);
    return true;
}

}  // namespace timing
