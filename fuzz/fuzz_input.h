#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

// The fuzzer's bytes, taken from the front. Once they are used up every
// read gives 0, so that any input, even an empty one, describes a whole run.
class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Empty() const { return at_ >= bytes_.size(); }
    std::uint8_t Byte() { return Empty() ? 0 : bytes_[at_++]; }
    std::uint16_t Word() {
        const std::uint8_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }
    // 0 to count - 1.
    std::size_t Pick(std::size_t count) { return Byte() % count; }
    std::span<const std::uint8_t> Rest() {
        const std::span<const std::uint8_t> rest = Empty() ? std::span<const std::uint8_t>{} : bytes_.subspan(at_);
        at_ = bytes_.size();
        return rest;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace fuzz
