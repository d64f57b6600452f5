/*
 * Programs one chunk by the method the chip's mode selects, and compares a chunk with what the
 * chip reads back. Page mode sends one command, loads all bytes and polls once at the end; byte
 * mode repeats command, write and wait for each byte. Both add a byte to the sum only after its
 * write succeeded, so after a failure the sum is partial.
 */
#include "flash/chunk_programming.h"

#include "flash/chip_erase.h"
#include "timing/tick_countdown.h"

namespace flash {

namespace {

constexpr std::uint8_t kProgram = 0xA0;
// Read strobes of the page-write completion poll: no address phase and no
// 0x01 code between polls.
constexpr std::uint8_t kPollStrobe1 = 0x20;
constexpr std::uint8_t kPollStrobe2 = 0x08;
constexpr std::uint16_t kPollTicks = 2;

// address should be the start of a 128-byte page, because the single command covers one page
// write.
bool ProgramPage(FlashAccess& flash, Chunk source, std::uint32_t address, std::uint16_t& chunkSum) {
    if (!flash.SendFlashCommand(kProgram)) return false;
    for (std::uint32_t i = 0; i < kChunkBytes; ++i) {
        if (!flash.WriteFlashByte(address + i, source[i])) return false;
        // Starting from 0 the sum cannot wrap: 128 bytes of 0xFF give 32640.
        chunkSum = static_cast<std::uint16_t>(chunkSum + source[i]);
    }
    // The address is set once, on the last byte; the poll then repeats only strobes and data reads
    // until that byte reads as written.
    const std::uint32_t last = kChunkBytes - 1;
    if (!flash.AddressPhase(address + last)) return false;
    return timing::WaitTicks(kPollTicks, [&] {
        flash.WriteControl(kPollStrobe1);
        flash.WriteControl(kPollStrobe2);
        return flash.ReadDataByte() == source[last];
    });
}

bool ProgramBytes(FlashAccess& flash, const FlashChipEntry& chip, Chunk source, std::uint32_t address,
                  std::uint16_t& chunkSum) {
    for (std::uint32_t i = 0; i < kChunkBytes; ++i) {
        if (!flash.SendFlashCommand(kProgram)) return false;
        if (!flash.WriteFlashByte(address + i, source[i])) return false;
        // The chip must finish this byte before it can take the next unlock sequence.
        if (!WaitToggleBit(flash, chip, kProgramToggleLimitMicros)) return false;
        chunkSum = static_cast<std::uint16_t>(chunkSum + source[i]);
    }
    return true;
}

}  // namespace

bool ProgramChunk(FlashAccess& flash, const FlashChipEntry& chip, std::uint8_t chipMode, Chunk source,
                  std::uint32_t address, std::uint16_t& chunkSum) {
    chunkSum = 0;
    switch (chipMode) {
        case kModePageWrite:
            return ProgramPage(flash, source, address, chunkSum);
        case kModeEraseThenByte:
            return ProgramBytes(flash, chip, source, address, chunkSum);
        // An unknown mode sends nothing to the chip and leaves the sum at 0.
        default:
            return false;
    }
}

bool VerifyChunk(FlashAccess& flash, Chunk source, std::uint32_t address) {
    for (std::uint32_t i = 0; i < kChunkBytes; ++i) {
        std::uint8_t byte = 0;
        if (!flash.ReadFlashByte(address + i, byte) || byte != source[i]) return false;
    }
    return true;
}

}  // namespace flash
