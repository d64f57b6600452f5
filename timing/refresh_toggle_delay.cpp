#include "timing/refresh_toggle_delay.h"

namespace timing {

void RefreshToggleDelay(platform::PortIo& ports, platform::Clock& clock, std::uint32_t count) {
    for (; count != 0; --count) {
        const std::uint64_t start = clock.NowMicros();
        const std::uint8_t sample = ports.In8(kSystemControlPortB) & kRefreshToggleBit;
        bool changed = false;
        for (;;) {
            // Read on every pass, changed or not: the port is also what lets
            // time pass on a bus whose clock counts accesses.
            const bool differs = (ports.In8(kSystemControlPortB) & kRefreshToggleBit) != sample;
            changed = changed || differs;
            const std::uint64_t elapsed = clock.NowMicros() - start;
            if ((changed && elapsed >= kRefreshStepMinMicros) || elapsed >= kRefreshStepMaxMicros) break;
        }
    }
}

}  // namespace timing
