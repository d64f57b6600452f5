/*
 * Fills the buffer with one complete flash read per byte, each with its own address phase.
 */
#include "flash/chunk_reading.h"

namespace flash {

bool ReadChunk(FlashAccess& flash, std::uint32_t address, std::span<std::uint8_t, kChunkBytes> bytes) {
    for (std::uint32_t i = 0; i < kChunkBytes; ++i) {
        if (!flash.ReadFlashByte(address + i, bytes[i])) return false;
    }
    return true;
}

}  // namespace flash
