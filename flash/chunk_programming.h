#pragma once
#include <cstdint>
#include <span>

#include "flash/flash_access.h"
#include "flash/flash_chip_table.h"

namespace flash {

inline constexpr std::uint32_t kChunkBytes = 128;
using Chunk = std::span<const std::uint8_t, kChunkBytes>;

// Writes one 128-byte chunk at address as the chip's mode needs: a protected
// page write polled on its last byte, or a protected program of every byte
// with a toggle-bit wait after each. chunkSum gets the 16-bit sum of the
// bytes handed to the chip.
[[nodiscard]] bool ProgramChunk(FlashAccess& flash, const FlashChipEntry& chip, std::uint8_t chipMode, Chunk source,
                                std::uint32_t address, std::uint16_t& chunkSum);

// Reads the chunk back and compares; false at the first difference or
// failed read.
[[nodiscard]] bool VerifyChunk(FlashAccess& flash, Chunk source, std::uint32_t address);

}  // namespace flash
