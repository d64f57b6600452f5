#include "stick/menu/key_decoder.h"

namespace menu {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
bool IsFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

int PlainKey(std::uint8_t byte) {
    if (byte == '\r' || byte == '\n') return kKeyEnter;
    if (byte >= 'a' && byte <= 'z') return byte - 'a' + 'A';
    if (byte > ' ' && byte < 0x7F) return byte;
    return kKeyOther;
}

}  // namespace

void KeyDecoder::Enter(State state, std::uint64_t untilUs) {
    state_ = state;
    deadlineUs_ = untilUs;
}

void KeyDecoder::Give(int key) {
    if (queued_ < queue_.size()) queue_[queued_++] = key;
}

std::optional<int> KeyDecoder::Take() {
    if (queued_ == 0) return std::nullopt;
    const int key = queue_[0];
    for (std::size_t i = 1; i < queued_; ++i) queue_[i - 1] = queue_[i];
    --queued_;
    return key;
}

void KeyDecoder::Reset() {
    state_ = State::Ground;
    queued_ = 0;
}

void KeyDecoder::BeginSequence(std::uint8_t introducer, std::uint64_t nowUs) {
    sequenceBytes_ = 1;
    Enter(introducer == '[' ? State::Csi : State::SingleShift, nowUs + kSequenceWaitUs);
}

void KeyDecoder::Feed(std::uint8_t byte, std::uint64_t nowUs) {
    Expire(nowUs);
    // An ESC inside a sequence is the next key's (a byte was lost on the
    // way): the one cut short does nothing, and the rest is not read as letters.
    const bool inSequence = state_ == State::Csi || state_ == State::ConsoleF || state_ == State::SingleShift;
    if (inSequence && byte == kEsc) {
        Give(kKeyOther);
        state_ = State::Ground;
    }
    switch (state_) {
        case State::Ground:
            if (byte == kEsc) {
                escUs_ = nowUs;
                Enter(State::Escape, nowUs + kEscWaitUs);
            } else {
                Give(PlainKey(byte));
            }
            return;
        case State::Escape:
        case State::AfterEsc:
            if (byte == '[' || byte == 'O') {
                BeginSequence(byte, nowUs);
            } else if (state_ == State::AfterEsc) {
                state_ = State::Ground;
                Feed(byte, nowUs);
            } else if (byte == kEsc) {  // Esc pressed twice: the first is Esc
                Give(kKeyEsc);
                escUs_ = nowUs;
                Enter(State::Escape, nowUs + kEscWaitUs);
            } else {
                state_ = State::Ground;
                Give(kKeyOther);  // Alt and a key
            }
            return;
        case State::Csi:
            ++sequenceBytes_;
            if (sequenceBytes_ == 2 && byte == '[') {
                Enter(State::ConsoleF, nowUs + kSequenceWaitUs);
            } else if (!IsFinal(byte) && byte >= 0x20 && sequenceBytes_ < kMaxSequenceBytes) {
                Enter(State::Csi, nowUs + kSequenceWaitUs);
            } else {
                state_ = State::Ground;
                Give(kKeyOther);
            }
            return;
        case State::ConsoleF:
        case State::SingleShift:
            state_ = State::Ground;
            Give(kKeyOther);
            return;
    }
}

void KeyDecoder::Expire(std::uint64_t nowUs) {
    if (state_ == State::Ground || nowUs < deadlineUs_) return;
    switch (state_) {
        case State::Escape:
            Give(kKeyEsc);
            // The rest of its sequence may still come, slowly.
            Enter(State::AfterEsc, escUs_ + kSequenceWaitUs);
            Expire(nowUs);
            return;
        case State::AfterEsc:
            state_ = State::Ground;
            return;
        default:
            // A sequence cut short is a key that does nothing.
            state_ = State::Ground;
            Give(kKeyOther);
            return;
    }
}

std::optional<std::uint64_t> KeyDecoder::DeadlineUs() const {
    if (state_ == State::Ground) return std::nullopt;
    return deadlineUs_;
}

}  // namespace menu
