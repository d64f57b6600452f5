#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/chunk_programming.h"
#include "ide/ide_channel.h"

namespace trace {

// Where in the drive's dialogue a port access falls, told from the accesses
// alone: before the flash mode (the probe and the drive's checks), in the
// flash mode before any change (the identification and a backup's reading),
// the erase, and each chunk from its program command on, attempt by attempt;
// and what the dialogue last did there, for a person reading where a run
// ended: the bytes written to the chip and read back, the drive's last
// answer.
class DialoguePhase {
public:
    // Accesses count only on the task files of the run's channels.
    explicit DialoguePhase(const ide::ChannelList& channels) : channels_(channels) {}

    // True when the write begins another phase, or another attempt at the
    // chunk.
    bool Written(std::uint16_t port, std::uint8_t value);
    // access: the read's number among the run's port accesses.
    void Read(std::uint16_t port, std::uint8_t value, std::uint64_t access);

    // "probe", "identification", "erase", "chunk 3 at 0x0180", "after the flash mode".
    std::string Describe() const;
    // Describe, with the attempt in a chunk: "chunk 3 at 0x0180, attempt 2".
    std::string DescribeAttempt() const;
    // The phases so far, a run of chunks as one: "probe, identification,
    // erase, chunks 0 to 128, after the flash mode".
    std::string Path() const;
    // Where the dialogue's work ended (the phase before the flash mode was
    // left) and what it last did there: "it ended in ...", and sentences.
    std::string Ending() const;

private:
    enum class Stage : std::uint8_t { Probe, Identification, Erase, Chunk, Left };
    struct Cycle {
        std::uint16_t address;
        std::uint8_t data;
    };
    // A byte written to the chip, and what the chunk's copy held at its
    // place before it: a command's cycles are taken back out once known.
    struct DataWrite {
        Cycle cycle;
        std::optional<std::int16_t> before;
    };
    struct Span {
        Stage stage;
        std::uint16_t firstChunk;
        std::uint16_t lastChunk;
    };
    // Where the work stood, kept as it was when the flash mode was left.
    struct Place {
        Stage stage = Stage::Probe;
        std::uint16_t chunkAddress = 0;
        std::uint32_t attempt = 0;
    };
    static constexpr std::size_t kMostSpans = 32;

    // The register a port is on a channel's command block; -1 off them.
    int TaskFileOffset(std::uint16_t port) const;
    void Enter(Stage stage);
    bool DataWritten(std::uint8_t value);
    void StartChunkAttempt();
    void TakeBackCommand();
    std::string Describe(const Place& place, bool withAttempt) const;
    std::string LastBytes() const;
    std::string LastAnswer() const;

    const ide::ChannelList& channels_;
    Place place_;
    Place worked_;  // place_, until the flash mode is left
    std::uint16_t address_ = 0;
    std::array<Cycle, 3> cycles_{};  // the last three data bytes and their addresses
    bool programNext_ = false;       // a program command came: the next byte starts a chunk
    bool eraseSetUp_ = false;
    // The chunk's bytes as this attempt wrote them; -1 where none was.
    std::array<std::int16_t, flash::kChunkBytes> written_{};
    std::array<DataWrite, 4> dataWrites_{};  // the latest last
    std::size_t dataWriteCount_ = 0;
    std::optional<Cycle> lastRead_;
    std::uint64_t chipReads_ = 0;  // data reads in the current phase
    std::optional<std::uint8_t> lastStatus_;
    std::optional<std::uint64_t> lastReadyAccess_;
    std::uint64_t readsSinceReady_ = 0;
    std::vector<Span> spans_{{Stage::Probe, 0, 0}};
    std::uint64_t spansLeftOut_ = 0;
};

}  // namespace trace
