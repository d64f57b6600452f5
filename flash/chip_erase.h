#pragma once
#include <cstdint>

#include "flash/flash_access.h"
#include "flash/flash_chip_table.h"

namespace flash {

// Clock bounds of a toggle-bit wait: as long as a packet command may take
// for a chip erase, and two ticks for one byte program.
inline constexpr std::uint64_t kEraseToggleLimitMicros = 66'000'000;
inline constexpr std::uint64_t kProgramToggleLimitMicros = 110'000;

// Reads the chip's status byte at address with the read strobes of its
// maker; false when the drive was not ready after the address phase.
[[nodiscard]] bool ReadFlashStatus(FlashAccess& flash, std::uint8_t manufacturerId, std::uint32_t address,
                                   std::uint8_t& status);

// Waits until the chip's toggle bit (DQ6) stops: until two status reads in a
// row agree in it. False when a status read failed, when a read with the
// chip's time-limit flag (DQ5) set differs from the next, or when the pair of
// reads made once limitMicros of the clock have passed still toggles.
[[nodiscard]] bool WaitToggleBit(FlashAccess& flash, const FlashChipEntry& chip, std::uint64_t limitMicros);

// Erases an erase-then-program chip as a whole and waits for the end, by a
// fixed time or by the toggle bit as the chip needs; nothing for others.
[[nodiscard]] bool EraseChip(FlashAccess& flash, const FlashChipEntry& chip, std::uint8_t chipMode);

}  // namespace flash
