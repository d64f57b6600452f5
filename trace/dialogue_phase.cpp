/*
 * Follows the flash dialogue from a run's port accesses and puts its state into words. Written and
 * Read turn a port into a task file register; in the flash mode the cylinder registers hold the
 * chip address, and the sector number register carries the chip's data. DataWritten picks commands
 * out of that data, and Enter records each change of phase, which Describe, Path and Ending later
 * read without changing anything. Accesses must be passed in the order they happened, since each
 * is judged by those before it.
 */
#include "trace/dialogue_phase.h"

#include "flash/flash_access.h"
#include "ide/ide_port_table.h"
#include "trace/hex_text.h"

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

// Indexed by the number of a Stage, so the order here must stay that of the enum.
constexpr std::array<const char*, 5> kStageNames = {"probe", "identification", "erase", "chunk",
                                                    "after the flash mode"};

}  // namespace

int DialoguePhase::TaskFileOffset(std::uint16_t port) const {
    for (const ide::IdeChannel& channel : channels_) {
        // The subtraction wraps at 16 bits, so one comparison rejects ports on both sides of the
        // block: with a base of 0x1F0, port 0x1EF gives 0xFFFF.
        const auto offset = static_cast<std::uint16_t>(port - channel.commandBase);
        if (offset < ide::kCommandBlockPorts) return offset;
    }
    return -1;
}

bool DialoguePhase::Written(std::uint16_t port, std::uint8_t value) {
    const int offset = TaskFileOffset(port);
    if (offset < 0) return false;
    const Stage stage = place_.stage;
    if (offset == ide::reg::Command) {
        if (value == kEnterFlashMode && stage == Stage::Probe) {
            Enter(Stage::Identification);
            return true;
        }
        // Requiring a stage inside the flash mode means worked_ can never be given Stage::Left.
        if (value == kLeaveFlashMode && stage != Stage::Probe && stage != Stage::Left) {
            Enter(Stage::Left);
            return true;
        }
        return false;
    }
    if (stage == Stage::Probe || stage == Stage::Left) return false;
    // Each half is replaced alone: from 0x5555, high byte 0x2A gives 0x2A55, then low byte 0xAA
    // gives 0x2AAA.
    if (offset == ide::reg::CylinderHigh) address_ = static_cast<std::uint16_t>((address_ & 0x00FF) | value << 8);
    if (offset == ide::reg::CylinderLow) address_ = static_cast<std::uint16_t>((address_ & 0xFF00) | value);
    return offset == ide::reg::SectorNumber && DataWritten(value);
}

// Takes each byte as chunk data first, because a command shows itself only at its third cycle;
// TakeBackCommand then undoes what its cycles left behind.
bool DialoguePhase::DataWritten(std::uint8_t value) {
    bool changed = false;
    if (programNext_) {
        programNext_ = false;
        // Where each byte has its own program command, later bytes of the chunk come through here
        // too and continue the attempt.
        const bool sameChunk =
            place_.stage == Stage::Chunk && address_ / kChunkBytes == place_.chunkAddress / kChunkBytes;
        if (!sameChunk) {
            place_.chunkAddress = static_cast<std::uint16_t>(address_ - address_ % kChunkBytes);
            // StartChunkAttempt raises this to 1, so attempts count from 1 in each newly entered
            // chunk.
            place_.attempt = 0;
            Enter(Stage::Chunk);
        }
        // Each attempt writes the chunk from its first byte.
        if (!sameChunk || address_ % kChunkBytes == 0) {
            StartChunkAttempt();
            changed = true;
        }
    }
    DataWrite write{{address_, value}, std::nullopt};
    // Command addresses lie inside the image's range too: with 128-byte chunks, 0x5555 is byte 85
    // of chunk 170, so an unlock cycle can overwrite that entry. The old value is kept to restore
    // it.
    if (place_.stage == Stage::Chunk && address_ / kChunkBytes == place_.chunkAddress / kChunkBytes) {
        std::int16_t& byte = written_[address_ % kChunkBytes];
        write.before = byte;
        byte = value;
    }
    // The oldest write makes room. Four entries are one more than a command's three cycles, so the
    // last real data byte survives when those are taken back.
    if (dataWriteCount_ == dataWrites_.size()) {
        std::copy(dataWrites_.begin() + 1, dataWrites_.end(), dataWrites_.begin());
        --dataWriteCount_;
    }
    dataWrites_[dataWriteCount_++] = write;

    cycles_ = {cycles_[1], cycles_[2], Cycle{address_, value}};
    // The third cycle's value is not tested, so cycles of commands that change no phase are taken
    // back as well.
    const bool command = cycles_[0].address == 0x5555 && cycles_[0].data == 0xAA && cycles_[1].address == 0x2AAA &&
                         cycles_[1].data == 0x55 && cycles_[2].address == 0x5555;
    if (!command) return changed;
    TakeBackCommand();
    if (value == kProgram) programNext_ = true;
    if (value == kEraseSetup) eraseSetUp_ = true;
    // The erase takes two commands, 0x80 and then 0x10, each with its own unlock cycles; the phase
    // begins at the second.
    if (value == kChipErase && eraseSetUp_ && place_.stage != Stage::Erase) {
        Enter(Stage::Erase);
        changed = true;
    }
    return changed;
}

// The command's three cycles were no bytes of the chunk.
void DialoguePhase::TakeBackCommand() {
    // Undone latest first: the first and third cycles both go to 0x5555, and only this order ends
    // with the value held before the first.
    for (std::size_t i = 0; i < cycles_.size() && dataWriteCount_ > 0; ++i) {
        const DataWrite& write = dataWrites_[--dataWriteCount_];
        if (write.before) written_[write.cycle.address % kChunkBytes] = *write.before;
    }
}

// Forgets the earlier attempt's bytes and last read, so that LastBytes never sets a read from one
// attempt against bytes written in another.
void DialoguePhase::StartChunkAttempt() {
    ++place_.attempt;
    worked_ = place_;
    written_.fill(-1);
    lastRead_.reset();
}

void DialoguePhase::Enter(Stage stage) {
    // The way out of the flash mode keeps what the work last did.
    if (stage == Stage::Left) {
        // Must be copied before the stage changes below, or Ending would lose the phase in which
        // the work ended.
        worked_ = place_;
    } else {
        chipReads_ = 0;
        lastRead_.reset();
    }
    place_.stage = stage;
    if (stage != Stage::Left) worked_ = place_;
    const auto chunk = static_cast<std::uint16_t>(place_.chunkAddress / kChunkBytes);
    // Only the directly following chunk extends the span: chunks 0, 1, 2 make one span, while a
    // return to chunk 1 opens another. spans_ starts with the probe, so back() has an element.
    if (stage == Stage::Chunk && spans_.back().stage == Stage::Chunk && spans_.back().lastChunk + 1 == chunk) {
        spans_.back().lastChunk = chunk;
    } else if (spans_.size() < kMostSpans) {
        spans_.push_back({stage, chunk, chunk});
    } else {
        ++spansLeftOut_;
    }
}

// Readiness is tracked across phases, as Enter does not reset it, while chipReads_ starts again in
// each phase before the flash mode is left.
void DialoguePhase::Read(std::uint16_t port, std::uint8_t value, std::uint64_t access) {
    const int offset = TaskFileOffset(port);
    if (offset < 0 || place_.stage == Stage::Probe || place_.stage == Stage::Left) return;
    if (offset == ide::reg::Status) {
        lastStatus_ = value;
        if (value == flash::FlashReady) {
            lastReadyAccess_ = access;
            readsSinceReady_ = 0;
        } else {
            ++readsSinceReady_;
        }
    } else if (offset == ide::reg::SectorNumber) {
        lastRead_ = Cycle{address_, value};
        ++chipReads_;
    }
}

std::string DialoguePhase::Describe(const Place& place, bool withAttempt) const {
    if (place.stage != Stage::Chunk) return kStageNames[static_cast<std::size_t>(place.stage)];
    std::string text =
        "chunk " + std::to_string(place.chunkAddress / kChunkBytes) + " at " + HexText(place.chunkAddress, 4);
    if (withAttempt) text += ", attempt " + std::to_string(place.attempt);
    return text;
}

std::string DialoguePhase::Describe() const { return Describe(place_, false); }

std::string DialoguePhase::DescribeAttempt() const { return Describe(place_, true); }

std::string DialoguePhase::Path() const {
    std::string text;
    for (const Span& span : spans_) {
        if (!text.empty()) text += ", ";
        if (span.stage != Stage::Chunk) {
            text += kStageNames[static_cast<std::size_t>(span.stage)];
        } else if (span.firstChunk == span.lastChunk) {
            text += "chunk " + std::to_string(span.firstChunk);
        } else {
            text += "chunks " + std::to_string(span.firstChunk) + " to " + std::to_string(span.lastChunk);
        }
    }
    if (spansLeftOut_ != 0) text += ", and " + std::to_string(spansLeftOut_) + " changes more";
    return text;
}

std::string DialoguePhase::Ending() const {
    // After the flash mode is left, chipReads_, lastRead_ and the chunk's bytes still belong to
    // worked_, because Enter leaves them alone on the way out.
    const Place& at = place_.stage == Stage::Left ? worked_ : place_;
    std::string text = "it ended in ";
    text += at.stage == Stage::Chunk ? Describe(at, true) : "the " + Describe(at, false);
    if (at.stage == Stage::Chunk) text += LastBytes();
    // The chip's codes, for one the table does not know.
    if (at.stage == Stage::Identification && lastRead_) {
        text += ": the last byte read was " + HexText(lastRead_->data, 2) + " at " + HexText(lastRead_->address, 4);
    }
    if (at.stage == Stage::Erase) {
        text += ", after " + std::to_string(chipReads_) + " reads of the chip's status";
        if (lastRead_) text += ", the last " + HexText(lastRead_->data, 2);
    }
    return text + "." + LastAnswer();
}

// The byte written last, and the byte read last with what was written at
// its address in this attempt.
std::string DialoguePhase::LastBytes() const {
    std::string text;
    if (dataWriteCount_ > 0) {
        const Cycle& written = dataWrites_[dataWriteCount_ - 1].cycle;
        text += ": the last byte written was " + HexText(written.data, 2) + " at " + HexText(written.address, 4);
    }
    if (!lastRead_) return text;
    text += text.empty() ? ": " : "; ";
    text += "the last byte read back was " + HexText(lastRead_->data, 2) + " at " + HexText(lastRead_->address, 4);
    const bool inChunk = lastRead_->address / kChunkBytes == place_.chunkAddress / kChunkBytes;
    // -1 stands for a read outside the chunk or a byte not written in this attempt, and the
    // comparison is then left out; the 16-bit type keeps it apart from a written 0xFF.
    const std::int16_t there = inChunk ? written_[lastRead_->address % kChunkBytes] : -1;
    if (there >= 0) text += ", where " + HexText(static_cast<unsigned>(there), 2) + " was written";
    return text;
}

// A drive that stopped answering in the flash mode: its last ready status.
std::string DialoguePhase::LastAnswer() const {
    // Nothing is added when no status was read or the last one was ready. Otherwise the count
    // covers the reads since the last ready status, or since the flash mode began if there was
    // none.
    if (!lastStatus_ || *lastStatus_ == flash::FlashReady) return "";
    const std::string after = "the last of the " + std::to_string(readsSinceReady_) +
                              " reads of its status after it showed " + HexText(*lastStatus_, 2) + ".";
    if (!lastReadyAccess_) {
        return " The drive never showed ready (" + HexText(flash::FlashReady, 2) + ") in the flash mode: " + after;
    }
    return " The drive last answered at port access " + std::to_string(*lastReadyAccess_) + " (status " +
           HexText(flash::FlashReady, 2) + ", ready): " + after;
}

}  // namespace trace
