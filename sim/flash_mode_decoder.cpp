/*
 * Follows a host's register accesses in flash mode and turns them into bus cycles on the chip. An
 * access starts with the address phase code, cylinder high and cylinder low; after a ready status
 * come a data byte, if it is a write, and a run of control codes, matched code by code against
 * kStrobeSequences. Access methods first call Settle, because a run can be complete and also the
 * start of a longer one, and only the next access tells which. A break of the order goes to Fail,
 * which records it and returns to Idle.
 */
#include "sim/flash_mode_decoder.h"

#include <cstdio>

namespace sim {

namespace {
std::string Hex(unsigned value, int digits = 2) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string Codes(const CodeRun& run) {
    std::string text;
    for (std::size_t i = 0; i < run.length; ++i) text += (text.empty() ? "" : " ") + Hex(run.codes[i]);
    return text;
}

// Bit i of a SequenceSet stands for row i of kStrobeSequences.
constexpr SequenceSet Bit(std::size_t index) { return static_cast<SequenceSet>(1u << index); }

// The sequences of `among` whose code at `at` is `value`.
SequenceSet Continuing(SequenceSet among, std::size_t at, std::uint8_t value) {
    SequenceSet next = 0;
    for (std::size_t i = 0; i < kStrobeSequences.size(); ++i) {
        const StrobeSequence& sequence = kStrobeSequences[i];
        if ((among & Bit(i)) != 0 && at < sequence.length && sequence.codes[at] == value) next |= Bit(i);
    }
    return next;
}
}  // namespace

void FlashModeDecoder::Reset() {
    // The recorded faults, the count of address phases and lastData_ are kept.
    state_ = State::Idle;
    pending_ = {};
    data_.reset();
    latched_.reset();
    readyShown_ = false;
    pollOnly_ = false;
}

// Only the leave command's 0x08 is written without bit 7, between accesses.
void FlashModeDecoder::WritePlainSectorCount(std::uint8_t value) {
    Settle(Next::Other);
    const bool atRest = state_ == State::Idle || (state_ == State::AddressReady && !data_);
    if (value == kLeaveValue && atRest) {
        state_ = State::LeavePrefix;
    } else {
        Fail("sector count " + Hex(value) + " is no control code" + Where());
    }
}

void FlashModeDecoder::WriteControl(std::uint8_t value) {
    if ((value & kControlBit) == 0) {
        WritePlainSectorCount(value);
        return;
    }
    Settle(Next::Control);
    switch (state_) {
        case State::Idle:
            if (value == kAddressPhase) {
                StartAddress();
            } else {
                Fail("control code " + Hex(value) + " without an address phase");
            }
            return;
        case State::AddressCode:
        case State::AddressHigh:
            Fail("control code " + Hex(value) + " before the address was complete");
            // Fail has gone back to Idle, so the address phase is opened again here; otherwise the
            // cylinder writes that follow would be reported as faults too.
            if (value == kAddressPhase) StartAddress();
            return;
        case State::AddressReady:
            if (value != kAddressPhase) {
                Strobe(value);
            } else if (data_) {
                Fail("data byte " + Hex(*data_) + " left without a write sequence" + Where());
                StartAddress();
            } else {
                StartAddress();  // an address phase given up after it timed out
            }
            return;
        // Strobes comes here. StrayData and LeavePrefix do not, as Settle has just turned them
        // into a fault and Idle.
        default:
            Strobe(value);
            return;
    }
}

void FlashModeDecoder::WriteAddressHigh(std::uint8_t value) {
    Settle(Next::Other);
    if (state_ != State::AddressCode) {
        Fail("cylinder high " + Hex(value) + " without control code 0x95 just before it");
        return;
    }
    addressHigh_ = value;
    state_ = State::AddressHigh;
}

void FlashModeDecoder::WriteAddressLow(std::uint8_t value) {
    Settle(Next::Other);
    if (state_ == State::AddressCode) {
        Fail("cylinder low " + Hex(value) + " written before cylinder high");
        return;
    }
    if (state_ != State::AddressHigh) {
        Fail("cylinder low " + Hex(value) + " without an address phase");
        return;
    }
    // 0x2A and then 0xAA give 0x2AAA. A new address needs its own ready status and lifts the limit
    // to polling.
    address_ = static_cast<std::uint16_t>((addressHigh_ << 8) | value);
    state_ = State::AddressReady;
    readyShown_ = false;
    pollOnly_ = false;
    ++addressPhases_;
}

void FlashModeDecoder::WriteData(std::uint8_t value) {
    Settle(Next::Other);
    if (state_ == State::Idle) {
        stray_ = value;  // a fault unless the entry command follows
        state_ = State::StrayData;
    } else if (state_ != State::AddressReady || pollOnly_ || data_) {
        Fail("data byte " + Hex(value) + " out of place" + Where());
    } else if (!readyShown_) {
        Fail("data byte " + Hex(value) + " before the drive showed FlashReady" + Where());
    } else {
        data_ = value;
    }
}

void FlashModeDecoder::ReadStatus(bool ready) {
    Settle(Next::Other);
    if (state_ == State::AddressCode || state_ == State::AddressHigh) {
        Fail("status read before the address was complete");
    } else if (state_ == State::AddressReady && ready) {
        // A ready status counts only once the address is complete; WriteData and Strobe refuse to
        // go on without it.
        readyShown_ = true;
    }
}

std::uint8_t FlashModeDecoder::ReadData() {
    Settle(Next::Other);
    if (!latched_) {
        // Each latched byte can be read once. A second read is a fault and gets the last byte
        // again.
        Fail("sector number read without a read sequence before it" + Where());
        return lastData_;
    }
    lastData_ = *latched_;
    latched_.reset();
    return lastData_;
}

void FlashModeDecoder::UnusedRegister(std::string_view access) {
    Settle(Next::Other);
    Fail(std::string(access) + " in flash mode");
}

bool FlashModeDecoder::TakeEntry() {
    Settle(Next::Entry);
    if (state_ == State::StrayData && stray_ == kEntryKey) {
        Reset();
        return true;
    }
    Fail("flash-mode entry command without sector number 0x2A just before it");
    return false;
}

bool FlashModeDecoder::TakeLeave() {
    Settle(Next::Leave);
    if (state_ == State::LeavePrefix) {
        Reset();
        return true;
    }
    Fail("leave command without sector count 0x08 just before it");
    return false;
}

// Ends what the next access cannot continue: a complete sequence is done, an
// incomplete one, a stray data byte or a lone 0x08 is a fault.
void FlashModeDecoder::Settle(Next next) {
    // Strobe completes a run that cannot grow, so one still standing here is unfinished or could
    // be longer. A further control code may extend it and is left to Strobe; other accesses end
    // it.
    if (state_ == State::Strobes && next != Next::Control) {
        if (const StrobeSequence* done = Exact()) {
            Complete(*done);
        } else {
            Fail("control codes " + Codes(pending_) + " stop short of any sequence" + Where());
        }
    } else if (state_ == State::StrayData && next != Next::Entry) {
        Fail("data byte " + Hex(stray_) + " written without an address phase");
    } else if (state_ == State::LeavePrefix && next != Next::Leave) {
        Fail("sector count 0x08 not followed by the leave command");
    }
}

void FlashModeDecoder::Strobe(std::uint8_t value) {
    if (!readyShown_) {
        Fail("control code " + Hex(value) + " before the drive showed FlashReady" + Where());
        return;
    }
    // Worked on as a copy: if the new code fits nothing, pending_ and possible_ must still
    // describe the run before it, for Exact and for the fault text.
    CodeRun codes = pending_;
    codes.codes.at(codes.length++) = value;
    const SequenceSet possible = Continuing(state_ == State::Strobes ? possible_ : Allowed(), pending_.length, value);
    if (possible == 0) {
        // The code extends nothing, but the run before it may be complete. If A and A B C were
        // sequences, A followed by D would complete A and then treat D as a fresh control code.
        // Complete leaves Strobes, so this happens once per code.
        const StrobeSequence* done = state_ == State::Strobes ? Exact() : nullptr;
        if (done == nullptr) {
            Fail(value == kAddressPhase && state_ == State::Strobes
                     ? "control codes " + Codes(pending_) + " stop short of any sequence" + Where()
                     : "control codes " + Codes(codes) + " match no sequence" + Where());
            if (value == kAddressPhase) StartAddress();
            return;
        }
        Complete(*done);
        WriteControl(value);
        return;
    }
    pending_ = codes;
    possible_ = possible;
    state_ = State::Strobes;
    for (std::size_t i = 0; i < kStrobeSequences.size(); ++i) {
        // cycleAt counts from 0: with 2 the cycle runs on the third code, even if more codes
        // follow. The break allows one cycle per code where several candidates share the run so
        // far.
        if ((possible_ & Bit(i)) != 0 && kStrobeSequences[i].cycleAt + 1u == pending_.length) {
            RunCycle(kStrobeSequences[i]);
            break;
        }
    }
    if (state_ != State::Strobes) return;  // the cycle found a fault
    const StrobeSequence* done = Exact();
    // A complete run that could still grow stays in Strobes until the next access decides.
    if (done != nullptr && !Extendable()) Complete(*done);
}

const StrobeSequence* FlashModeDecoder::Exact() const {
    for (std::size_t i = 0; i < kStrobeSequences.size(); ++i) {
        // Comparing lengths is enough, as the sequences in possible_ already agree with every
        // pending code.
        if ((possible_ & Bit(i)) != 0 && kStrobeSequences[i].length == pending_.length) return &kStrobeSequences[i];
    }
    return nullptr;
}

bool FlashModeDecoder::Extendable() const {
    for (std::size_t i = 0; i < kStrobeSequences.size(); ++i) {
        if ((possible_ & Bit(i)) != 0 && kStrobeSequences[i].length > pending_.length) return true;
    }
    return false;
}

// On one address phase after a page-write poll, only the poll may run again.
SequenceSet FlashModeDecoder::Allowed() const {
    SequenceSet allowed = 0;
    for (std::size_t i = 0; i < kStrobeSequences.size(); ++i) {
        if (!pollOnly_ || kStrobeSequences[i].repeatable) allowed |= Bit(i);
    }
    return allowed;
}

// A write needs its data byte, a read must not have one.
void FlashModeDecoder::RunCycle(const StrobeSequence& sequence) {
    if (sequence.cycle == ChipCycle::Write) {
        if (!data_) {
            Fail(std::string(sequence.name) + " sequence without a data byte" + Where());
            return;
        }
        chip_.WriteCycle(address_, *data_);
        // The byte is used up, so another write needs a new one.
        data_.reset();
        return;
    }
    if (data_) {
        Fail(std::string(sequence.name) + " sequence after data byte " + Hex(*data_) + Where());
        return;
    }
    latched_ = chip_.ReadCycle(address_);
}

void FlashModeDecoder::Complete(const StrobeSequence& sequence) {
    pending_ = {};
    // A repeatable sequence keeps the address and the ready status, so it can run again without a
    // new address phase; after any other the host must start with one. The latched byte stays for
    // ReadData in both cases.
    if (sequence.repeatable) {
        state_ = State::AddressReady;
        pollOnly_ = true;
    } else {
        state_ = State::Idle;
    }
}

void FlashModeDecoder::StartAddress() {
    state_ = State::AddressCode;
    pending_ = {};
    data_.reset();
    // A byte latched by the previous access must be read before this point or it is lost.
    latched_.reset();
}

// A fault performs no cycle and drops whatever access was under way.
void FlashModeDecoder::Fail(std::string what) {
    // The text was built by the caller before this call, so it can still name the address and
    // codes that Reset clears away.
    faults_.push_back(std::move(what));
    Reset();
}

std::string FlashModeDecoder::Where() const {
    // In other states address_ may be left over from an earlier access, so it is not shown.
    if (state_ != State::AddressReady && state_ != State::Strobes) return {};
    return " at address " + Hex(address_, 4);
}

}  // namespace sim
