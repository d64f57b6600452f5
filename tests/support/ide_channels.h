#pragma once
#include <cstdint>

namespace test {

// Base ports of the two channels, as the tests name them in traces.
inline constexpr std::uint16_t kPrimary = 0x1F0;
inline constexpr std::uint16_t kSecondary = 0x170;

}  // namespace test
