#pragma once
#include <cstdint>
#include <span>

#include "flash/chunk_programming.h"
#include "flash/flash_access.h"

namespace flash {

// Reads the 128 bytes at address with the flash-mode byte read; false at
// the first read that fails, with the bytes before it in place.
[[nodiscard]] bool ReadChunk(FlashAccess& flash, std::uint32_t address, std::span<std::uint8_t, kChunkBytes> bytes);

}  // namespace flash
