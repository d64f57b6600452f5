#pragma once
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "sim/port_device.h"

namespace fuzz {

// A device on one IDE channel that is nothing but the fuzzer's bytes: every
// register read, byte or word, answers from the input. Each three bytes say
// for how many reads (1 to 256) and with what (16 bits; a byte read takes
// the low half), so a device can stay busy, keep DRQ set or show FlashReady
// for a long time on a few bytes. Once the input is used up every read
// gives 0. Writes go nowhere.
class FuzzedTaskFile final : public sim::PortDevice {
public:
    explicit FuzzedTaskFile(FuzzInput& input) : input_(input) {}

    std::uint8_t Read8(std::uint16_t) override { return static_cast<std::uint8_t>(Next()); }
    std::uint16_t Read16(std::uint16_t) override { return Next(); }
    void Write8(std::uint16_t, std::uint8_t) override {}
    void Write16(std::uint16_t, std::uint16_t) override {}

private:
    std::uint16_t Next() {
        if (left_ == 0) {
            if (input_.Empty()) return 0;
            left_ = 1u + input_.Byte();
            value_ = input_.Word();
        }
        --left_;
        return value_;
    }

    FuzzInput& input_;
    unsigned left_ = 0;
    std::uint16_t value_ = 0;
};

}  // namespace fuzz
