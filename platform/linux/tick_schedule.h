#pragma once
#include <chrono>
#include <cstdint>

namespace realpc {

// When the PC's timer ticks fall: 18.2065 a second, that is exactly 182065
// ticks in 10000 s, each tick's time computed from the start of the run so
// that rounding never adds up to drift.
//
// A tick delivered so late that the next one is already due restarts the
// schedule from that moment instead of catching up: a burst of ticks would
// end a running wait long before its time.
class TickSchedule {
public:
    using Clock = std::chrono::steady_clock;

    explicit TickSchedule(Clock::time_point start) : start_(start) {}

    Clock::time_point NextTick() const { return start_ + Offset(count_ + 1); }
    // The tick due at NextTick() was delivered at now.
    void Delivered(Clock::time_point now);

    // Time of tick n after the start.
    static std::chrono::nanoseconds Offset(std::uint64_t n);

private:
    Clock::time_point start_;
    std::uint64_t count_ = 0;  // ticks delivered since start_
};

}  // namespace realpc
