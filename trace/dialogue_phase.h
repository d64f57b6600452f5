#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "ide/ide_channel.h"

namespace trace {

// Where in the drive's dialogue a port write falls, told from the writes
// alone: before the flash mode (the probe and the drive's checks), in the
// flash mode before any change (the identification and a backup's reading),
// the erase, and each chunk from its program command on.
class DialoguePhase {
public:
    // Writes count only on the task files of the run's channels.
    explicit DialoguePhase(const ide::ChannelList& channels) : channels_(channels) {}

    void Written(std::uint16_t port, std::uint8_t value);
    // "probe", "identification", "erase", "chunk 3 at 0x0180", "after the flash mode".
    std::string Describe() const;

private:
    enum class Stage : std::uint8_t { Probe, Identification, Erase, Chunk, Left };
    struct Cycle {
        std::uint16_t address;
        std::uint8_t data;
    };

    // The register a port is on a channel's command block; -1 off them.
    int TaskFileOffset(std::uint16_t port) const;

    const ide::ChannelList& channels_;
    Stage stage_ = Stage::Probe;
    std::uint16_t address_ = 0;
    std::array<Cycle, 3> cycles_{};  // the last three data bytes and their addresses
    bool programNext_ = false;       // a program command came: the next byte starts a chunk
    bool eraseSetUp_ = false;
    std::uint16_t chunkAddress_ = 0;
};

}  // namespace trace
