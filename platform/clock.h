#pragma once
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Real time in hundredths of a second from a fixed point.
    virtual std::uint32_t NowHundredths() = 0;
    // Busy wait; timer ticks go on arriving meanwhile.
    virtual void WaitMs(std::uint32_t ms) = 0;
    // Monotonic time in microseconds, for bounding short waits.
    virtual std::uint64_t NowMicros() = 0;
};

}  // namespace platform
