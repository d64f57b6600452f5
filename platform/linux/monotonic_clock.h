#pragma once
#include "platform/clock.h"

namespace realpc {

// Time from CLOCK_MONOTONIC: never steps when the wall clock is set.
class MonotonicClock final : public platform::Clock {
public:
    std::uint32_t NowHundredths() override;
    // Sleeps: the ticks come from their own thread, so the main flow need
    // not spin for them.
    void WaitMs(std::uint32_t ms) override;
    std::uint64_t NowMicros() override;
};

}  // namespace realpc
