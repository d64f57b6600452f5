#include "trace/dialogue_phase.h"

#include <cstdio>

namespace trace {

namespace {

// Offsets in a channel's task file, and the flash mode's commands there.
constexpr std::uint16_t kSectorNumber = 3;
constexpr std::uint16_t kCylinderLow = 4;
constexpr std::uint16_t kCylinderHigh = 5;
constexpr std::uint16_t kCommand = 7;
constexpr std::uint8_t kEnterFlashMode = 0x80;
constexpr std::uint8_t kLeaveFlashMode = 0x81;

// The JEDEC commands: unlock cycles, then the command at 0x5555.
constexpr std::uint8_t kEraseSetup = 0x80;
constexpr std::uint8_t kChipErase = 0x10;
constexpr std::uint8_t kProgram = 0xA0;
constexpr std::uint32_t kChunkBytes = 128;

bool IsTaskFile(std::uint16_t port) { return (port >= 0x1F0 && port <= 0x1F7) || (port >= 0x170 && port <= 0x177); }

}  // namespace

void DialoguePhase::Written(std::uint16_t port, std::uint8_t value) {
    if (!IsTaskFile(port)) return;
    const std::uint16_t offset = port & 0x7;
    if (offset == kCommand) {
        if (value == kEnterFlashMode && stage_ == Stage::Probe) stage_ = Stage::Identification;
        if (value == kLeaveFlashMode && stage_ != Stage::Probe) stage_ = Stage::Left;
        return;
    }
    if (stage_ == Stage::Probe || stage_ == Stage::Left) return;
    if (offset == kCylinderHigh) address_ = static_cast<std::uint16_t>((address_ & 0x00FF) | value << 8);
    if (offset == kCylinderLow) address_ = static_cast<std::uint16_t>((address_ & 0xFF00) | value);
    if (offset != kSectorNumber) return;
    if (programNext_) {
        programNext_ = false;
        if (stage_ != Stage::Chunk || address_ / kChunkBytes != chunkAddress_ / kChunkBytes) {
            stage_ = Stage::Chunk;
            chunkAddress_ = static_cast<std::uint16_t>(address_ - address_ % kChunkBytes);
        }
    }
    cycles_ = {cycles_[1], cycles_[2], Cycle{address_, value}};
    const bool command = cycles_[0].address == 0x5555 && cycles_[0].data == 0xAA && cycles_[1].address == 0x2AAA &&
                         cycles_[1].data == 0x55 && cycles_[2].address == 0x5555;
    if (!command) return;
    if (value == kProgram) programNext_ = true;
    if (value == kEraseSetup) eraseSetUp_ = true;
    if (value == kChipErase && eraseSetUp_) stage_ = Stage::Erase;
}

std::string DialoguePhase::Describe() const {
    switch (stage_) {
        case Stage::Probe: return "probe";
        case Stage::Identification: return "identification";
        case Stage::Erase: return "erase";
        case Stage::Chunk: {
            char text[48];
            std::snprintf(text, sizeof text, "chunk %u at 0x%04X", static_cast<unsigned>(chunkAddress_ / kChunkBytes),
                          static_cast<unsigned>(chunkAddress_));
            return text;
        }
        case Stage::Left: return "after the flash mode";
    }
    return "";
}

}  // namespace trace
