#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trace {

// A signed number as the unsigned one the format keeps: small magnitudes,
// of either sign, stay short.
constexpr std::uint64_t Zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// The fields of the trace's contents, appended as the format lays them out.
class ByteSink {
public:
    explicit ByteSink(std::vector<std::uint8_t>& out) : out_(out) {}

    void Byte(std::uint8_t value) { out_.push_back(value); }
    void Word(std::uint16_t value) {
        out_.push_back(static_cast<std::uint8_t>(value));
        out_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Number(std::uint64_t value) {
        while (value >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(value));
    }
    void Signed(std::int64_t value) { Number(Zigzag(value)); }
    void Text(std::string_view text) {
        Number(text.size());
        out_.insert(out_.end(), text.begin(), text.end());
    }
    void Block(std::span<const std::uint8_t> bytes) {
        Number(bytes.size());
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

private:
    std::vector<std::uint8_t>& out_;
};

// The same fields read back from bytes of anyone's making: every read is
// bounded by what is left and by the limit it is given, and the first that
// fails leaves the source failed, every later read giving zeros.
class ByteSource {
public:
    explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Failed() const { return failed_; }
    bool AtEnd() const { return position_ == bytes_.size(); }
    std::size_t Position() const { return position_; }

    std::uint8_t Byte() {
        if (!Have(1)) return 0;
        return bytes_[position_++];
    }
    std::uint16_t Word() {
        if (!Have(2)) return 0;
        const auto value = static_cast<std::uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
        position_ += 2;
        return value;
    }
    std::uint64_t Number() {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            const std::uint8_t byte = Byte();
            if (failed_) return 0;
            // The tenth byte holds bit 63 alone.
            if (shift == 63 && byte > 1) return Fail();
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            if ((byte & 0x80) == 0) return value;
        }
        return Fail();
    }
    std::int64_t Signed() {
        const std::uint64_t coded = Number();
        return static_cast<std::int64_t>((coded >> 1) ^ (~(coded & 1) + 1));
    }
    // 0 or 1; anything else fails.
    bool Flag() {
        const std::uint8_t value = Byte();
        if (value > 1) Fail();
        return value == 1;
    }
    std::string Text(std::size_t maxBytes) {
        const std::span<const std::uint8_t> bytes = Bytes(maxBytes);
        return {bytes.begin(), bytes.end()};
    }
    std::span<const std::uint8_t> Bytes(std::size_t maxBytes) {
        const std::uint64_t length = Number();
        if (length > maxBytes || !Have(length)) {
            Fail();
            return {};
        }
        const std::span<const std::uint8_t> bytes = bytes_.subspan(position_, length);
        position_ += length;
        return bytes;
    }
    std::uint64_t Fail() {
        failed_ = true;
        position_ = bytes_.size();
        return 0;
    }

private:
    bool Have(std::uint64_t count) {
        if (!failed_ && count <= bytes_.size() - position_) return true;
        Fail();
        return false;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace trace
