#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "platform/port_io.h"

namespace timing {

inline constexpr std::uint16_t kSystemControlPortB = 0x61;
inline constexpr std::uint8_t kRefreshToggleBit = 0x10;
// One refresh period on AT-compatible boards is about 15.09 us.
inline constexpr std::uint64_t kRefreshStepMinMicros = 15;
// A bit that never changes ends the step after two periods.
inline constexpr std::uint64_t kRefreshStepMaxMicros = 30;

// Busy delay of about count x 15 us. A step ends once bit 4 of port 0x61 has
// changed and 15 us of the clock have passed: on many boards the bit changes
// on every read, so its change alone would be far too short.
void RefreshToggleDelay(platform::PortIo& ports, platform::Clock& clock, std::uint32_t count);

}  // namespace timing
