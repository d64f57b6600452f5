/*
 * Simulates the flash chip as a state machine with no timer of its own. Each bus cycle first calls
 * Settle, which ends whatever the machine's clock says is over, and is then handled by phase:
 * command cycles are matched against a table, an armed write starts a program, and a busy chip
 * answers reads with status. Starting an operation only records its end time and result; the array
 * changes when Finish runs. Writes the chip drops are logged with the state they met.
 */
#include "sim/jedec_flash_chip.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

namespace sim {

namespace {

// Works as a mask because the chip size is a power of two: 0x20000 - 1 keeps 17 address bits.
constexpr std::uint32_t kChipAddressMask = kChipBytes - 1;
// Command cycles decode only A14..A0: 0xD555 unlocks as well as 0x5555.
constexpr std::uint32_t kCommandAddressMask = 0x7FFF;
constexpr std::uint8_t kResetCommand = 0xF0;
constexpr std::uint8_t kDq6 = 0x40, kDq5 = 0x20;

enum class Action : std::uint8_t { Identify, ReadArray, ArmProgram, ChipErase };

// Cycles past length are zero filler; the matcher skips a sequence once more cycles than its
// length have come.
struct CommandSequence {
    std::array<CommandCycle, 6> cycles;
    std::size_t length;
    Action action;
};

constexpr CommandCycle kUnlock1{0x5555, 0xAA}, kUnlock2{0x2AAA, 0x55};

constexpr std::array<CommandSequence, 4> kSequences{{
    {{kUnlock1, kUnlock2, {0x5555, 0x90}}, 3, Action::Identify},
    {{kUnlock1, kUnlock2, {0x5555, 0xF0}}, 3, Action::ReadArray},
    {{kUnlock1, kUnlock2, {0x5555, 0xA0}}, 3, Action::ArmProgram},
    {{kUnlock1, kUnlock2, {0x5555, 0x80}, kUnlock1, kUnlock2, {0x5555, 0x10}}, 6, Action::ChipErase},
}};

enum class Match : std::uint8_t { Partial, Complete, Misaddressed, Mismatch };
struct MatchResult {
    Match match;
    Action action;
};

// The cycles so far against every sequence; none is a prefix of another, so
// the first that fits decides.
MatchResult MatchSequence(std::span<const CommandCycle> cycles) {
    bool misaddressed = false;
    for (const CommandSequence& sequence : kSequences) {
        const std::size_t n = cycles.size();
        // All cycles but the newest must match exactly, so cycles must not be empty. The newest is
        // judged apart below, to tell a wrong address from wrong data.
        if (n > sequence.length || !std::equal(cycles.begin(), cycles.end() - 1, sequence.cycles.begin())) continue;
        const CommandCycle& expected = sequence.cycles[n - 1];
        if (expected == cycles.back()) {
            return {n == sequence.length ? Match::Complete : Match::Partial, sequence.action};
        }
        if (expected.data == cycles.back().data) misaddressed = true;
    }
    return {misaddressed ? Match::Misaddressed : Match::Mismatch, Action::ReadArray};
}

// Keeps the lowest set bit: 0x0C gives 0x04, and 0 gives 0.
std::uint8_t LowestBit(std::uint8_t bits) { return static_cast<std::uint8_t>(bits & -bits); }

}  // namespace

std::uint8_t OldFirmwareByte(std::uint32_t address) {
    // The half the drive cannot reach holds a text that a dump shows plainly:
    // only a chip erase clears it.
    constexpr std::string_view kUpperHalf = "OLD FIRMWARE ABOVE THE 64 KIB WINDOW. ";
    if (address >= kFlashWindowBytes) {
        return static_cast<std::uint8_t>(kUpperHalf[(address - kFlashWindowBytes) % kUpperHalf.size()]);
    }
    // The remainder is at most 254, so no byte looks erased. Address 0x80 gives 4736 + 1 = 4737,
    // which leaves 147.
    return static_cast<std::uint8_t>((address * 37 + (address >> 7)) % 255);
}

JedecFlashChip::JedecFlashChip(const ChipTraits& traits, const Machine& machine, ChipOptions options)
    : traits_(traits), machine_(machine), options_(std::move(options)) {
    if (options_.contents == InitialContents::Erased) {
        array_.fill(0xFF);
        return;
    }
    for (std::uint32_t address = 0; address < kChipBytes; ++address) {
        switch (options_.contents) {
            case InitialContents::OldFirmware: array_[address] = OldFirmwareByte(address); break;
            case InitialContents::Given:
                array_[address] = address < options_.given.size() ? options_.given[address] : 0xFF;
                break;
            case InitialContents::Erased: break;
        }
    }
}

std::uint8_t JedecFlashChip::ReadCycle(std::uint32_t address) {
    // Must come before the phase test: a read at or after an operation's end time then gets array
    // data and not status.
    const std::uint64_t now = Settle();
    address &= kChipAddressMask;
    if (phase_ == Phase::Busy) return StatusRead(now);
    // Identification decodes A0 only.
    if (identify_) return (address & 1) == 0 ? traits_.manufacturerId : traits_.deviceId;
    const auto& unstable = options_.unstableBytes;
    // The count stands after the address test, so only reads of listed cells advance it: the first
    // is true, the second flipped.
    if (std::find(unstable.begin(), unstable.end(), address) != unstable.end() && ++unstableReads_ % 2 == 0) {
        return static_cast<std::uint8_t>(array_[address] ^ 1);
    }
    return array_[address];
}

void JedecFlashChip::WriteCycle(std::uint32_t address, std::uint8_t data) {
    const std::uint64_t now = Settle();
    address &= kChipAddressMask;
    switch (phase_) {
    case Phase::Commands: return CommandWrite(now, address, data);
    case Phase::ProgramArmed:
        if (traits_.mode == ChipMode::PageWrite) return StartPageLoad(now, address, data);
        return StartByteProgram(now, address, data);
    case Phase::PageLoad: return LoadPageByte(now, address, data);
    case Phase::Busy: return BusyWrite(now, address, data);
    }
}

ChipState JedecFlashChip::State() { return StateAt(Settle()); }

const std::array<std::uint8_t, kChipBytes>& JedecFlashChip::Contents() {
    Settle();
    return array_;
}

std::uint64_t JedecFlashChip::Settle() {
    const std::uint64_t now = machine_.NowNs();
    if (phase_ == Phase::PageLoad) {
        // The window is counted from the last byte loaded. The page write is given the moment the
        // window closed and not the present time, so a late call does not stretch it. The check
        // for an ended operation comes after, letting one call take both steps.
        const std::uint64_t loadEndsNs = lastLoadNs_ + std::uint64_t{traits_.byteLoadUs} * 1000;
        if (now >= loadEndsNs) StartPageWrite(loadEndsNs);
    }
    if (phase_ == Phase::Busy && now >= running_.endNs) Finish();
    return now;
}

ChipState JedecFlashChip::StateAt(std::uint64_t nowNs) const {
    switch (phase_) {
    case Phase::Commands:
        if (pendingCount_ > 0) return ChipState::CommandCycles;
        return identify_ ? ChipState::Identify : ChipState::ReadArray;
    case Phase::ProgramArmed: return ChipState::ProgramArmed;
    case Phase::PageLoad: return ChipState::PageLoad;
    case Phase::Busy: break;
    }
    // An operation without a time limit holds kNever here, so this test stays false for it.
    if (nowNs >= running_.dq5AtNs) return ChipState::TimedOut;
    switch (running_.operation) {
    case Operation::ByteProgram: return ChipState::Programming;
    case Operation::ChipErase: return ChipState::Erasing;
    case Operation::PageWrite: break;
    }
    return ChipState::PageWriting;
}

void JedecFlashChip::Ignore(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data, IgnoredWhy why) {
    ignored_.push_back({nowNs, address, data, StateAt(nowNs), why});
}

void JedecFlashChip::CommandWrite(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data) {
    // Taken before the cycle is added, since StateAt looks at pendingCount_: the log must show the
    // state the write met.
    const ChipState before = StateAt(nowNs);
    const bool midSequence = pendingCount_ > 0;
    // The index stays below six: a partial match is shorter than its sequence, the longest has six
    // cycles, and every other outcome sets the count back to zero.
    pending_[pendingCount_++] = {static_cast<std::uint16_t>(address & kCommandAddressMask), data};
    const MatchResult result = MatchSequence({pending_.data(), pendingCount_});
    if (result.match == Match::Partial) return;
    pendingCount_ = 0;
    if (result.match == Match::Complete) {
        switch (result.action) {
        case Action::Identify: identify_ = true; return;
        case Action::ReadArray: identify_ = false; return;
        case Action::ArmProgram: phase_ = Phase::ProgramArmed; return;
        case Action::ChipErase: return StartChipErase(nowNs);
        }
    }
    // A lone 0xF0 resets from anywhere in a sequence, as the real parts do.
    if (data == kResetCommand) {
        identify_ = false;
        return;
    }
    // A wrong address outranks the other reasons. After 0xAA at 0x5555, 0x55 at 0x2AAB is
    // Misaddressed and 0x00 is BrokenSequence, while 0x00 with nothing pending is NoCommand. The
    // dropped cycle is not tried again as the first of a new sequence, so the host has to start
    // over.
    const IgnoredWhy why = result.match == Match::Misaddressed ? IgnoredWhy::Misaddressed
                           : midSequence                       ? IgnoredWhy::BrokenSequence
                                                               : IgnoredWhy::NoCommand;
    ignored_.push_back({nowNs, address, data, before, why});
}

void JedecFlashChip::BusyWrite(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data) {
    // Only a chip that has given up (DQ5) takes the reset; the cells are left
    // as the failed operation found them.
    if (nowNs >= running_.dq5AtNs && data == kResetCommand) {
        phase_ = Phase::Commands;
        identify_ = false;
        return;
    }
    Ignore(nowNs, address, data, IgnoredWhy::Busy);
}

std::uint8_t JedecFlashChip::StatusRead(std::uint64_t nowNs) {
    // Flipped on every status read, so two reads in a row differ in bit 6 while the chip is busy.
    // It is not set back between operations, as only the change carries meaning.
    toggle_ ^= kDq6;
    const std::uint8_t dq5 = nowNs >= running_.dq5AtNs ? kDq5 : 0;
    return static_cast<std::uint8_t>(running_.dq7 | toggle_ | dq5);
}

void JedecFlashChip::Begin(const Running& running) {
    running_ = running;
    phase_ = Phase::Busy;
}

// An operation whose end time is kNever does not get here, so a failed erase or a program that
// raised DQ5 leaves the array as it was.
void JedecFlashChip::Finish() {
    switch (running_.operation) {
    case Operation::ByteProgram: array_[running_.address] = running_.value; break;
    case Operation::ChipErase: array_.fill(0xFF); break;
    case Operation::PageWrite:
        std::copy(page_.begin(), page_.end(), array_.begin() + running_.address);
        break;
    }
    phase_ = Phase::Commands;
    identify_ = false;
}

void JedecFlashChip::StartByteProgram(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data) {
    ++counts_.bytePrograms;
    const WeakByte* weak = WeakAttemptFails(address);
    const bool weakFails = weak != nullptr;
    std::uint64_t endNs = nowNs + std::uint64_t{traits_.programUs} * 1000;
    std::uint64_t dq5AtNs = kNever;
    if (weakFails && weak->fault == ProgramFault::RaisesDq5) {
        // The normal end time becomes the moment DQ5 rises, and the end itself never comes; only a
        // reset command then frees the chip.
        dq5AtNs = endNs;
        endNs = kNever;
    }
    // Programming can only clear bits.
    const std::uint8_t value = WrittenValue(address, array_[address] & data, weakFails);
    // DQ7 is the complement of bit 7 of the data the host sent, not of the value that will be
    // stored: for 0x3C it reads as 1 until the program ends.
    Begin({Operation::ByteProgram, endNs, dq5AtNs, static_cast<std::uint8_t>(~data & kDq7), address, value});
}

void JedecFlashChip::StartChipErase(std::uint64_t nowNs) {
    ++counts_.chipErases;
    std::uint64_t endNs = nowNs + std::uint64_t{traits_.chipEraseMs} * 1'000'000;
    std::uint64_t dq5AtNs = kNever;
    // Either fault keeps the erase from ending. They differ in DQ5, which stays low for
    // ToggleNeverStops and rises at the set delay from the start for Dq5Rises. DQ7 is 0 meanwhile,
    // the complement of an erased byte's top bit.
    if (options_.eraseFault != EraseFault::None) endNs = kNever;
    if (options_.eraseFault == EraseFault::Dq5Rises) dq5AtNs = nowNs + options_.eraseDq5AfterNs;
    Begin({Operation::ChipErase, endNs, dq5AtNs, 0, 0, 0});
}

// Each call counts as an attempt at the byte, so it must be called once per program. With
// failingAttempts at 2, attempts one and two return the entry and the third returns nullptr. If an
// address is listed twice, only its first entry counts.
const WeakByte* JedecFlashChip::WeakAttemptFails(std::uint32_t address) {
    // The first call creates the counts at zero; later calls keep them, as the size no longer
    // changes.
    weakAttempts_.resize(options_.weakBytes.size());
    for (std::size_t i = 0; i < options_.weakBytes.size(); ++i) {
        const WeakByte& weak = options_.weakBytes[i];
        if ((weak.address & kChipAddressMask) != address) continue;
        return ++weakAttempts_[i] <= weak.failingAttempts ? &weak : nullptr;
    }
    return nullptr;
}

std::uint8_t JedecFlashChip::WrittenValue(std::uint32_t address, std::uint8_t intended, bool weakFails) const {
    if (!weakFails) return intended;
    // Undoes the lowest bit that would change. Writing 0x30 over 0xF0 changes 0xC0, whose lowest
    // bit is 0x40, so 0x70 is stored. With nothing to change, the intended value stands.
    return static_cast<std::uint8_t>(intended ^ LowestBit(intended ^ array_[address]));
}

std::unique_ptr<JedecFlashChip> MakeChip(const ChipTraits& traits, const Machine& machine, ChipOptions options) {
    return std::make_unique<JedecFlashChip>(traits, machine, std::move(options));
}

std::unique_ptr<JedecFlashChip> MakeChip(std::string_view name, const Machine& machine, ChipOptions options) {
    const ChipTraits* traits = FindChipTraits(name);
    return traits != nullptr ? MakeChip(*traits, machine, std::move(options)) : nullptr;
}

}  // namespace sim
