#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flash_chip.h"

namespace sim {

enum class ChipCycle : std::uint8_t { Write, Read };

// A run of control codes (as written, 0x80 OR the code) that the drive turns
// into one chip bus cycle once an address phase has been answered.
struct StrobeSequence {
    std::string_view name;
    std::array<std::uint8_t, 8> codes;
    std::uint8_t length;
    std::uint8_t cycleAt;  // the code on which the chip cycle runs
    ChipCycle cycle;
    bool repeatable;       // may run again on the same address without a new address phase
};

// The read is a prefix of the 0x1F status read: both run their chip read on
// 0x88, and the longer one runs no second cycle. The page-write poll reads
// the last byte of a page again and again on one address phase.
inline constexpr std::array<StrobeSequence, 6> kStrobeSequences{{
    {"write", {0x84, 0xA0, 0x81, 0xC2, 0xC1}, 5, 4, ChipCycle::Write, false},
    {"read", {0x81, 0xA0, 0x88}, 3, 2, ChipCycle::Read, false},
    {"status read (0x1F)", {0x81, 0xA0, 0x88, 0x84, 0x90}, 5, 2, ChipCycle::Read, false},
    {"status read (0xBF)", {0x82, 0xA0, 0x84, 0x90}, 4, 3, ChipCycle::Read, false},
    {"status read (0x40)", {0xA0, 0x81, 0x88, 0x90, 0x82, 0x82, 0x84, 0x84}, 8, 2, ChipCycle::Read, false},
    {"page-write poll", {0xA0, 0x88}, 2, 1, ChipCycle::Read, true},
}};

// The control codes of the access under way. No sequence is longer than
// eight, and the longest ones complete on their last code.
struct CodeRun {
    std::array<std::uint8_t, 8> codes{};
    std::size_t length = 0;
};

// Entries of kStrobeSequences, one bit each.
using SequenceSet = std::uint8_t;
static_assert(kStrobeSequences.size() <= 8, "a SequenceSet has a bit for each sequence");

// The drive's side of flash mode: it follows the host's register writes and
// reads, and performs one chip bus cycle for each complete access. It is
// strict: every access that is not an address phase (0x95, cylinder high,
// cylinder low, FlashReady seen) followed by one of kStrobeSequences, with
// the data byte before a write and none before a read, is recorded as a
// protocol fault and performs no cycle.
class FlashModeDecoder {
public:
    static constexpr std::uint8_t kControlBit = 0x80;  // every control code is written with it
    static constexpr std::uint8_t kAddressPhase = 0x95;
    static constexpr std::uint8_t kEntryKey = 0x2A;     // sector number before the entry command
    static constexpr std::uint8_t kLeaveValue = 0x08;   // sector count before the leave command

    FlashModeDecoder(FlashChip& chip, std::vector<std::string>& faults) : chip_(chip), faults_(faults) {}

    // Flash mode begins: nothing is pending.
    void Reset();
    void WriteControl(std::uint8_t value);
    void WriteAddressHigh(std::uint8_t value);
    void WriteAddressLow(std::uint8_t value);
    void WriteData(std::uint8_t value);
    void ReadStatus(bool ready);
    std::uint8_t ReadData();
    // An access to a register flash mode does not use.
    void UnusedRegister(std::string_view access);
    // The entry command in flash mode: true when sector number 0x2A came just
    // before it (the decoder takes that write for a stray data byte until then).
    bool TakeEntry();
    // The leave command: true when sector count 0x08 came just before it.
    bool TakeLeave();

    // Address phases answered since the drive was made.
    std::uint32_t AddressPhases() const { return addressPhases_; }

private:
    enum class State : std::uint8_t { Idle, AddressCode, AddressHigh, AddressReady, Strobes, StrayData, LeavePrefix };
    enum class Next : std::uint8_t { Control, Entry, Leave, Other };

    void WritePlainSectorCount(std::uint8_t value);
    void Settle(Next next);
    void Strobe(std::uint8_t value);
    const StrobeSequence* Exact() const;
    bool Extendable() const;
    SequenceSet Allowed() const;
    void RunCycle(const StrobeSequence& sequence);
    void Complete(const StrobeSequence& sequence);
    void StartAddress();
    void Fail(std::string what);
    std::string Where() const;

    FlashChip& chip_;
    std::vector<std::string>& faults_;
    State state_ = State::Idle;
    std::uint8_t addressHigh_ = 0;
    std::uint16_t address_ = 0;
    bool readyShown_ = false;
    bool pollOnly_ = false;
    std::optional<std::uint8_t> data_;
    std::optional<std::uint8_t> latched_;
    std::uint8_t lastData_ = 0xFF;
    std::uint8_t stray_ = 0;
    CodeRun pending_;
    // The allowed sequences that begin with pending_: each code narrows
    // them, so no code is compared twice on the hot path of a poll.
    SequenceSet possible_ = 0;
    std::uint32_t addressPhases_ = 0;
};

}  // namespace sim
