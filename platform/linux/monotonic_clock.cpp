#include "platform/linux/monotonic_clock.h"

#include <time.h>

#include <cerrno>

namespace realpc {
namespace {

timespec Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

}  // namespace

std::uint32_t MonotonicClock::NowHundredths() {
    // Only differences are used, and they come out right across the wrap.
    return static_cast<std::uint32_t>(NowMicros() / 10'000);
}

std::uint64_t MonotonicClock::NowMicros() {
    const timespec now = Now();
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000;
}

void MonotonicClock::WaitMs(std::uint32_t ms) {
    timespec deadline = Now();
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    // An absolute deadline: a signal that interrupts the sleep does not
    // lengthen or shorten it.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace realpc
