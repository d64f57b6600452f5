#pragma once
#include <cstdint>
#include <span>

#include "fuzz/fuzz_input.h"
#include "platform/port_io.h"

namespace fuzz {

// Replaces what some port reads return, from the fuzzer's bytes: each five
// bytes say how many reads to pass through (16 bits), for how many reads
// after those to answer instead (1 to 256), and with what (16 bits; a byte
// read takes the low half). So any status, interrupt reason, byte count,
// data word or flash-mode answer can show at any point of a run, while the
// devices behind keep their own state. Writes always pass.
class ReadInjector final : public platform::PortIo {
public:
    ReadInjector(platform::PortIo& inner, std::span<const std::uint8_t> events) : inner_(inner), events_(events) {
        NextEvent();
    }

    std::uint8_t In8(std::uint16_t port) override {
        const std::uint8_t real = inner_.In8(port);
        return Replacing() ? static_cast<std::uint8_t>(value_) : real;
    }
    std::uint16_t In16(std::uint16_t port) override {
        const std::uint16_t real = inner_.In16(port);
        return Replacing() ? value_ : real;
    }
    void Out8(std::uint16_t port, std::uint8_t value) override { inner_.Out8(port, value); }
    void Out16(std::uint16_t port, std::uint16_t value) override { inner_.Out16(port, value); }

private:
    bool Replacing() {
        ++reads_;
        while (active_ && reads_ >= until_) NextEvent();
        if (!active_ || reads_ < from_) return false;
        return true;
    }
    void NextEvent() {
        if (events_.Empty()) {
            active_ = false;
            return;
        }
        from_ = until_ + events_.Word();
        until_ = from_ + 1 + events_.Byte();
        value_ = events_.Word();
        active_ = true;
    }

    platform::PortIo& inner_;
    FuzzInput events_;
    bool active_ = false;
    std::uint64_t reads_ = 0;
    std::uint64_t from_ = 0;
    std::uint64_t until_ = 0;
    std::uint16_t value_ = 0;
};

}  // namespace fuzz
