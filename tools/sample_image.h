#pragma once
#include <cstdint>
#include <vector>

namespace tools {

inline constexpr std::uint32_t kSampleImageLength = 57872;

// The sample image that the simulated-PC build carries: a fixed
// pseudo-random sequence (xorshift32). It is not drive firmware; it only
// gives the simulated chips something of the real image's size to hold.
inline std::vector<std::uint8_t> SampleImage() {
    std::vector<std::uint8_t> bytes(kSampleImageLength);
    std::uint32_t state = 0x73C0FFEEu;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

}  // namespace tools
