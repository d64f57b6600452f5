/*
 * Decides whether the program carries a usable image and copies it into heap blocks of 32768
 * bytes, which the later steps address by block and offset. ImageLength does the checking, and
 * LoadImage relies on its result for every size it computes.
 */
#include <algorithm>
#include <cstring>

#include "app/firmware_upgrader.h"

namespace app {

namespace {

// Matches any text that starts with "api" in either case. The check for the terminator keeps a
// shorter text from being read past its end.
bool IsPlaceholder(const char* sizeText) {
    constexpr const char* kPrefix = "api";
    for (int i = 0; i < 3; ++i) {
        const char c = sizeText[i];
        if (c == '\0') return false;
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kPrefix[i]) return false;
    }
    return true;
}

// Text to a signed number as the C library reads it: blanks, a sign, digits
// up to the first other character; saturated instead of overflowing.
std::int64_t DecimalValue(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Digits stop counting once the value reaches 2^40, so it cannot overflow and is still far
        // above the largest length accepted.
        if (value < (std::int64_t{1} << 40)) value = value * 10 + (*text - '0');
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<std::uint32_t> ImageLength(const FirmwareImage& image) {
    if (image.sizeText == nullptr || IsPlaceholder(image.sizeText)) return std::nullopt;
    const std::int64_t length = DecimalValue(image.sizeText);
    // A length the flash window cannot take, or that the carried bytes do
    // not cover, is no image.
    if (length < 1 || length > kMaxImageBytes || static_cast<std::uint64_t>(length) > image.imageData.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(length);
}

// The sum wraps at 16 bits: 0xFFFF plus 2 gives 1. The length must not exceed the carried bytes,
// as ImageLength ensures.
std::uint16_t ImageChecksum(const FirmwareImage& image, std::uint32_t length) {
    std::uint16_t sum = 0;
    for (std::uint8_t byte : image.imageData.first(length)) sum = static_cast<std::uint16_t>(sum + byte);
    return sum;
}

bool FirmwareUpgrader::LoadImage() {
    const std::optional<std::uint32_t> length = ImageLength(image);
    if (!length) return false;
    imageLength = static_cast<std::int32_t>(*length);

    // Subtracting 1 keeps an exact multiple from taking an extra block: 32768 bytes give last
    // block 0, 32769 give 1.
    const std::uint32_t lastBlock = (static_cast<std::uint32_t>(imageLength) - 1) >> 15;
    for (blockIndex = 0; blockIndex <= lastBlock; ++blockIndex) {
        auto* block = static_cast<std::uint8_t*>(platform.heap.Allocate(kImageBlockBytes));
        imageBlocks[blockIndex] = block;
        if (block == nullptr) FailExit(kErrorAllocateMemory);
        std::memset(block, 0, kImageBlockBytes);
        const std::uint32_t offset = blockIndex * kImageBlockBytes;
        // For 40000 bytes the first block takes 32768 and the second 7232; the rest of it stays
        // zero.
        const std::uint32_t count = std::min(kImageBlockBytes, static_cast<std::uint32_t>(imageLength) - offset);
        std::memcpy(block, image.imageData.data() + offset, count);
    }
    return true;
}

}  // namespace app
