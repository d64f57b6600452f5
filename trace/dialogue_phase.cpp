#include "trace/dialogue_phase.h"

#include <cstdio>

#include "flash/chunk_programming.h"
#include "ide/ide_port_table.h"

namespace trace {

namespace {

// The flash mode's commands in a channel's command register.
constexpr std::uint8_t kEnterFlashMode = 0x80;
constexpr std::uint8_t kLeaveFlashMode = 0x81;

// The JEDEC commands: unlock cycles, then the command at 0x5555.
constexpr std::uint8_t kEraseSetup = 0x80;
constexpr std::uint8_t kChipErase = 0x10;
constexpr std::uint8_t kProgram = 0xA0;
using flash::kChunkBytes;

}  // namespace

int DialoguePhase::TaskFileOffset(std::uint16_t port) const {
    for (const ide::IdeChannel& channel : channels_) {
        const auto offset = static_cast<std::uint16_t>(port - channel.commandBase);
        if (offset < ide::kCommandBlockPorts) return offset;
    }
    return -1;
}

void DialoguePhase::Written(std::uint16_t port, std::uint8_t value) {
    const int offset = TaskFileOffset(port);
    if (offset < 0) return;
    if (offset == ide::reg::Command) {
        if (value == kEnterFlashMode && stage_ == Stage::Probe) stage_ = Stage::Identification;
        if (value == kLeaveFlashMode && stage_ != Stage::Probe) stage_ = Stage::Left;
        return;
    }
    if (stage_ == Stage::Probe || stage_ == Stage::Left) return;
    if (offset == ide::reg::CylinderHigh) address_ = static_cast<std::uint16_t>((address_ & 0x00FF) | value << 8);
    if (offset == ide::reg::CylinderLow) address_ = static_cast<std::uint16_t>((address_ & 0xFF00) | value);
    if (offset != ide::reg::SectorNumber) return;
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
