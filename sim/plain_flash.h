#pragma once
#include <cstdint>
#include <vector>

#include "sim/flash_chip.h"

namespace sim {

// An ideal JEDEC flash chip for tests that need a chip but not its timing:
// identification, program and chip erase take no time and no read ever
// toggles. The unlock cycles are 0xAA at 0x5555 and 0x55 at 0x2AAA; the
// command at 0x5555 then is 0x90 (identification: address 0 the maker's
// code, 1 the device's), 0xF0 (read the array), 0x80 then a second unlock and
// 0x10 (chip erase) or 0xA0 (program). A byte-program chip takes one byte
// per program command and can only clear bits; a page-write chip takes the
// bytes of one 128-byte page up to the next read, the rest of the page
// becoming 0xFF. Any other write is ignored.
class PlainFlash final : public FlashChip {
public:
    enum class Programming : std::uint8_t { Byte, Page };
    static constexpr std::uint32_t kSize = 0x20000;
    static constexpr std::uint32_t kPageSize = 128;

    PlainFlash(std::uint8_t manufacturerId, std::uint8_t deviceId, Programming programming,
               std::vector<std::uint8_t> contents = std::vector<std::uint8_t>(kSize, 0xFF));

    std::uint8_t ReadCycle(std::uint32_t address) override;
    void WriteCycle(std::uint32_t address, std::uint8_t data) override;

    const std::vector<std::uint8_t>& Contents() const { return contents_; }

private:
    enum class Armed : std::uint8_t { Nothing, Program, Erase };

    bool Command(std::uint32_t address, std::uint8_t data);
    void Program(std::uint32_t address, std::uint8_t data);

    std::uint8_t manufacturerId_;
    std::uint8_t deviceId_;
    Programming programming_;
    std::vector<std::uint8_t> contents_;
    int unlockStep_ = 0;
    bool identification_ = false;
    Armed armed_ = Armed::Nothing;
    bool pageOpen_ = false;
    std::uint32_t page_ = 0;
};

}  // namespace sim
