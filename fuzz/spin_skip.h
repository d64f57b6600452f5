#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/port_io.h"
#include "sim/machine.h"

namespace fuzz {

// Lets simulated time run ahead while the program polls a device that does
// not change: once the last accesses repeat a cycle of up to kMaxPeriod
// accesses twice over, with the same values, each further access of the
// cycle advances the machine, by a step that doubles up to one timer tick.
// A wait of 66 s then costs a few thousand accesses instead of millions, and
// the device's own timers still decide when it is done. Port 0x61 is left
// out of the history: the short delays read it a varying number of times.
class SpinSkip final : public platform::PortIo {
public:
    static constexpr std::size_t kMaxPeriod = 32;
    static constexpr std::uint64_t kFirstStepNs = 4'000;
    static constexpr std::uint16_t kRefreshPort = 0x61;

    SpinSkip(platform::PortIo& inner, sim::Machine& machine) : inner_(inner), machine_(machine) {}

    std::uint8_t In8(std::uint16_t port) override {
        const std::uint8_t value = inner_.In8(port);
        Note(0, port, value);
        return value;
    }
    std::uint16_t In16(std::uint16_t port) override {
        const std::uint16_t value = inner_.In16(port);
        Note(1, port, value);
        return value;
    }
    void Out8(std::uint16_t port, std::uint8_t value) override {
        Note(2, port, value);
        inner_.Out8(port, value);
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        Note(3, port, value);
        inner_.Out16(port, value);
    }

private:
    static constexpr std::size_t kHistory = 2 * kMaxPeriod;

    void Note(std::uint32_t op, std::uint16_t port, std::uint16_t value) {
        if (port == kRefreshPort) return;
        const std::uint64_t key = std::uint64_t{op} << 32 | std::uint64_t{port} << 16 | value;
        ++count_;
        if (period_ != 0 && history_[(count_ - period_) % kHistory] == key) {
            ++repeated_;
        } else {
            // The distance to the last time this very access was made, if
            // it is close enough to be a cycle.
            Seen& seen = seen_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSeenBits)];
            const std::size_t back = seen.key == key ? count_ - seen.at : 0;
            period_ = back <= kMaxPeriod ? back : 0;
            repeated_ = 0;
            step_ = kFirstStepNs;
        }
        history_[count_ % kHistory] = key;
        seen_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSeenBits)] = {key, count_};
        if (period_ != 0 && repeated_ >= 2 * period_) {
            machine_.Advance(step_);
            step_ = std::min(step_ * 2, kTickNs);
        }
    }

    struct Seen {
        std::uint64_t key = ~std::uint64_t{0};
        std::size_t at = 0;
    };
    static constexpr unsigned kSeenBits = 8;

    static constexpr std::uint64_t kTickNs = 54'925'000;

    platform::PortIo& inner_;
    sim::Machine& machine_;
    std::array<std::uint64_t, kHistory> history_{};
    std::array<Seen, 1u << kSeenBits> seen_{};
    std::size_t count_ = 0;
    std::size_t period_ = 0;
    std::size_t repeated_ = 0;
    std::uint64_t step_ = kFirstStepNs;
};

}  // namespace fuzz
