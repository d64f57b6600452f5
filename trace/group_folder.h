#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "trace/event_bytes.h"
#include "trace/trace_format.h"

namespace trace {

// Folds the polls of a run as the events are written: once the last L
// events (L up to kLongestGroup) are the L before them again, they are
// taken back out and counted instead, and a Group event says how many
// times they came. Each event is known by a key that stands for its bytes
// exactly; an event without one (a text, a tick) ends the folding and
// starts it afresh. Per event: a handful of comparisons.
class GroupFolder {
public:
    explicit GroupFolder(std::vector<std::uint8_t>& buffer) : buffer_(buffer) {}

    // A foldable event: encode appends its bytes.
    template <class Encode>
    void Add(std::uint64_t key, Encode encode) {
        if (length_ != 0) {
            if (key == keys_[Slot(count_ - length_ + at_)]) {
                if (++at_ == length_) {
                    at_ = 0;
                    ++rounds_;
                }
                return;
            }
            Break();
        }
        starts_[Slot(count_)] = buffer_.size();
        keys_[Slot(count_)] = key;
        ++count_;
        encode();
        for (std::size_t length = 1; length <= kLongestGroup && length < count_; ++length) {
            runs_[length] = key == keys_[Slot(count_ - 1 - length)] ? runs_[length] + 1 : 0;
            if (runs_[length] >= length) {
                Fold(length);
                return;
            }
        }
    }

    // Writes what is held and starts afresh: before an event that is not
    // folded, and before the buffer is handed over.
    void Break() {
        if (length_ != 0) {
            ByteSink out(buffer_);
            out.Byte(static_cast<std::uint8_t>(Tag::Group));
            out.Number(length_);
            out.Number(rounds_);
            // The round begun and not ended: its events as they first came.
            const std::size_t from = starts_[Slot(count_ - length_)];
            const std::size_t to = starts_[Slot(count_ - length_ + at_)];
            const std::vector<std::uint8_t> partial(buffer_.begin() + from, buffer_.begin() + to);
            if (at_ != 0) buffer_.insert(buffer_.end(), partial.begin(), partial.end());
        }
        length_ = 0;
        at_ = 0;
        rounds_ = 0;
        count_ = 0;
        runs_.fill(0);
    }

private:
    static constexpr std::size_t kHistory = 2 * kLongestGroup;
    static std::size_t Slot(std::size_t event) { return event % kHistory; }

    // The last length events repeat the length before them.
    void Fold(std::size_t length) {
        count_ -= length;
        buffer_.resize(starts_[Slot(count_)]);
        length_ = length;
        at_ = 0;
        rounds_ = 1;
    }

    std::vector<std::uint8_t>& buffer_;
    std::array<std::uint64_t, kHistory> keys_{};
    std::array<std::size_t, kHistory> starts_{};
    std::size_t count_ = 0;                           // events written since the last break
    std::array<std::size_t, kLongestGroup + 1> runs_{};  // events in a row equal to the one length back
    std::size_t length_ = 0;                          // of the group being counted; 0: none
    std::size_t at_ = 0;                              // events of its next round that came so far
    std::uint64_t rounds_ = 0;
};

}  // namespace trace
