#include "timing/refresh_toggle_delay.h"

namespace timing {

void RefreshToggleDelay(platform::PortIo& ports, platform::Clock& clock, std::uint32_t count) {
    for (; count != 0; --count) {
        const std::uint64_t start = clock.NowMicros();
        const std::uint8_t sample = ports.In8(kSystemControlPortB) & kRefreshToggleBit;
        bool changed = false;
        for (;;) {
            changed = changed || (ports.In8(kSystemControlPortB) & kRefreshToggleBit) != sample;
            const std::uint64_t elapsed = clock.NowMicros() - start;
            if ((changed && elapsed >= kRefreshStepMinMicros) || elapsed >= kRefreshStepMaxMicros) break;
        }
    }
}

}  // namespace timing
