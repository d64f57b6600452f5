#pragma once
#include <cstdint>

namespace sim {

// The flash chip on the drive's board as the drive's controller drives it:
// one bus cycle at a time, at a chip address of 17 bits (the drive ties the
// top line low, so it reaches the low 64 KiB).
class FlashChip {
public:
    virtual ~FlashChip() = default;
    virtual std::uint8_t ReadCycle(std::uint32_t address) = 0;
    virtual void WriteCycle(std::uint32_t address, std::uint8_t data) = 0;
};

}  // namespace sim
