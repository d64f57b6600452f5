/*
 * Stands between a program and its port bus and folds repeated traffic in the text it writes. The
 * four bus calls hand their accesses to Record, which holds recent ones in pending_ until the tail
 * repeats; the repeating part then becomes group_, and further matching rounds are only counted. A
 * mismatch or Flush ends the group, so what is held back at the end of a run reaches the stream
 * only through Flush.
 */
#include "sim/port_log.h"

#include <algorithm>
#include <array>

#include "platform/port_access_text.h"

namespace sim {

namespace {
constexpr std::array<const char*, 4> kOpNames = {"in8", "in16", "out8", "out16"};
}

PortLog::PortLog(platform::PortIo& inner, std::function<std::uint64_t()> nowNs, std::ostream& out)
    : inner_(inner), nowNs_(std::move(nowNs)), out_(out) {
    out_ << "# simulated time (us), access, port, value (hex); xN: the same N times in a row\n";
}

void PortLog::Record(const Access& access) {
    if (!group_.empty()) {
        if (access.Same(group_[round_.size()])) {
            round_.push_back(access);
            if (round_.size() == group_.size()) {
                ++repeats_;
                round_.clear();
            }
            return;
        }
        EndGroup();
    }
    pending_.push_back(access);
    // With A B A B held, length 1 fails (B against A) and length 2 matches: group_ becomes A B and
    // repeats_ 2. Trying the shortest length first makes A A a group of one access.
    for (std::size_t length = 1; length <= kMaxGroup && 2 * length <= pending_.size(); ++length) {
        const auto second = pending_.end() - static_cast<std::ptrdiff_t>(length);
        const auto first = second - static_cast<std::ptrdiff_t>(length);
        if (!std::equal(first, second, second, [](const Access& a, const Access& b) { return a.Same(b); })) continue;
        for (auto it = pending_.begin(); it != first; ++it) WriteLine(*it, 1);
        group_.assign(first, second);
        repeats_ = 2;
        pending_.clear();
        return;
    }
    // The oldest access can take part in no later match, as two rounds span at most the last 2 *
    // kMaxGroup accesses.
    if (pending_.size() == 2 * kMaxGroup) {
        WriteLine(pending_.front(), 1);
        pending_.erase(pending_.begin());
    }
}

void PortLog::WriteLine(const Access& access, std::uint64_t times) {
    const bool word = access.op == Op::In16 || access.op == Op::Out16;
    out_ << platform::PortAccessText(access.atNs, kOpNames[static_cast<std::size_t>(access.op)], word, access.port,
                                     access.value);
    if (times > 1) out_ << " x" << times;
    out_ << '\n';
}

void PortLog::WriteGroup() {
    if (group_.size() == 1) {
        WriteLine(group_.front(), repeats_);
        return;
    }
    for (const Access& access : group_) WriteLine(access, 1);
    out_ << "x" << repeats_ << ": the " << group_.size() << " lines above\n";
}

// The loop has ended: what it had of a last round is ordinary traffic.
void PortLog::EndGroup() {
    WriteGroup();
    pending_ = std::move(round_);
    round_.clear();
    group_.clear();
}

void PortLog::Flush() {
    // EndGroup moves an unfinished round into pending_, so it must run before the loop that writes
    // pending_ out.
    if (!group_.empty()) EndGroup();
    for (const Access& access : pending_) WriteLine(access, 1);
    pending_.clear();
}

std::uint8_t PortLog::In8(std::uint16_t port) {
    // The time is taken before the read, but the record has to wait for the value.
    const std::uint64_t at = nowNs_();
    const std::uint8_t value = inner_.In8(port);
    Record({at, Op::In8, port, value});
    return value;
}

std::uint16_t PortLog::In16(std::uint16_t port) {
    const std::uint64_t at = nowNs_();
    const std::uint16_t value = inner_.In16(port);
    Record({at, Op::In16, port, value});
    return value;
}

void PortLog::Out8(std::uint16_t port, std::uint8_t value) {
    Record({nowNs_(), Op::Out8, port, value});
    inner_.Out8(port, value);
}

void PortLog::Out16(std::uint16_t port, std::uint16_t value) {
    Record({nowNs_(), Op::Out16, port, value});
    inner_.Out16(port, value);
}

}  // namespace sim
