#pragma once
#include <algorithm>
#include <array>
#include <bit>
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
// starts it afresh. Per event kLongestGroup comparisons; within a group, one.
class GroupFolder {
public:
    explicit GroupFolder(std::vector<std::uint8_t>& buffer) : buffer_(buffer) { Restart(); }

    // A foldable event: encode appends its bytes.
    template <class Encode>
    void Add(std::uint64_t key, Encode encode) {
        if (length_ != 0) {
            if (key == groupKeys_[at_]) {
                if (++at_ == length_) {
                    at_ = 0;
                    ++rounds_;
                }
                return;
            }
            Break();
        }
        starts_[count_ % kStarts] = buffer_.size();
        ++count_;
        encode();
        // runs_[i]: the events in a row that equal the one i + 1 back.
        std::uint32_t repeated = 0;
        for (std::size_t i = 0; i < kLongestGroup; ++i) {
            runs_[i] = back_[i] == key ? runs_[i] + 1 : 0;
            repeated |= static_cast<std::uint32_t>(runs_[i] > i) << i;
        }
        std::copy_backward(back_.begin(), back_.end() - 1, back_.end());
        back_[0] = key;
        if (repeated != 0) [[unlikely]] Fold(static_cast<std::size_t>(std::countr_zero(repeated)) + 1);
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
            const std::vector<std::uint8_t> partial(buffer_.begin() + static_cast<std::ptrdiff_t>(groupStarts_[0]),
                                                    buffer_.begin() + static_cast<std::ptrdiff_t>(groupStarts_[at_]));
            buffer_.insert(buffer_.end(), partial.begin(), partial.end());
        }
        Restart();
    }

private:
    static_assert(kLongestGroup <= 32, "a group's lengths are bits of one word");
    // No event's key: a tag's byte holds at most kLastTag.
    static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
    // A group's first round and its repeat.
    static constexpr std::size_t kStarts = 2 * kLongestGroup;

    void Restart() {
        length_ = 0;
        at_ = 0;
        rounds_ = 0;
        count_ = 0;
        back_.fill(kNoKey);
        runs_.fill(0);
    }

    // The last length events repeat the length before them: they go, and
    // the group's first round stays.
    void Fold(std::size_t length) {
        // The repeat's keys are the first round's.
        for (std::size_t i = 0; i < length; ++i) {
            groupKeys_[i] = back_[length - 1 - i];
            groupStarts_[i] = starts_[(count_ - 2 * length + i) % kStarts];
        }
        groupStarts_[length] = starts_[(count_ - length) % kStarts];
        buffer_.resize(groupStarts_[length]);
        length_ = length;
        at_ = 0;
        rounds_ = 1;
    }

    std::vector<std::uint8_t>& buffer_;
    std::array<std::uint64_t, kLongestGroup> back_{};  // the keys of the last events, the latest first
    std::array<std::uint32_t, kLongestGroup> runs_{};
    std::array<std::size_t, kStarts> starts_{};         // where the last events begin, by count
    std::size_t count_ = 0;
    // The group being counted (length_ 0: none), its keys and where its
    // events begin and end, and how far its next round has come.
    std::size_t length_ = 0;
    std::array<std::uint64_t, kLongestGroup> groupKeys_{};
    std::array<std::size_t, kLongestGroup + 1> groupStarts_{};
    std::size_t at_ = 0;
    std::uint64_t rounds_ = 0;
};

}  // namespace trace
