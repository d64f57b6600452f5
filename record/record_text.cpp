/*
 * Maps any byte string to valid UTF-8 and back without loss, by letting 128 private-use characters
 * stand for the bytes 0x80 to 0xFF. RecordText and RecordBytes are inverses and both step through
 * their input with CharacterAt, so a change to what it accepts affects both directions.
 * FirstFormatBytes undoes the older encoding, separately from these two.
 */
#include "record/record_text.h"

#include <algorithm>
#include <cstdint>

namespace record {

namespace {

// U+EF80 to U+EFFF stand for the bytes 0x80 to 0xFF.
constexpr char32_t kByteBase = 0xEF00;
constexpr char32_t kFirstByteCharacter = 0xEF80;
constexpr char32_t kLastByteCharacter = 0xEFFF;

// char may be signed, so a byte such as 0xC3 has to be made unsigned before it is compared or
// shifted.
std::uint8_t At(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

// The length of the valid UTF-8 character at the start of bytes and the
// character, or 0: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t CharacterAt(std::string_view bytes, char32_t& character) {
    // Needs at least one byte, which the callers' loops ensure. When the result is 0, character is
    // left unchanged.
    const std::uint8_t lead = At(bytes, 0);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    struct Form {
        std::uint8_t mask, value;
        std::size_t length;
        char32_t least;
    };
    // For C3 A9, C3 & E0 is C0, so the length is 2 and the value (3 << 6) | 0x29 = U+00E9. The
    // least value refuses overlong forms: C0 80 would give 0, below 0x80.
    constexpr Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    for (const Form& form : kForms) {
        if ((lead & form.mask) != form.value) continue;
        if (bytes.size() < form.length) return 0;
        char32_t value = lead & static_cast<std::uint8_t>(~form.mask);
        for (std::size_t i = 1; i < form.length; ++i) {
            if ((At(bytes, i) & 0xC0) != 0x80) return 0;
            value = (value << 6) | (At(bytes, i) & 0x3F);
        }
        if (value < form.least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
        character = value;
        return form.length;
    }
    return 0;
}

void AppendUtf8(std::string& text, char32_t character) {
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else if (character < 0x800) {
        text += static_cast<char>(0xC0 | (character >> 6));
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (character >> 12));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
}

bool IsUtf8(std::string_view bytes) {
    for (char32_t character = 0; !bytes.empty();) {
        const std::size_t length = CharacterAt(bytes, character);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

}  // namespace

std::string RecordText(std::string_view bytes) {
    std::string text;
    for (char32_t character = 0; !bytes.empty();) {
        const std::size_t length = CharacterAt(bytes, character);
        if (length != 0 && (character < kFirstByteCharacter || character > kLastByteCharacter)) {
            text += bytes.substr(0, length);
            bytes.remove_prefix(length);
        } else {
            // Only one byte is consumed, so the rest is examined afresh. The bytes EE BE 80, which
            // are U+EF80 itself, become U+EFEE, U+EFBE and U+EF80.
            AppendUtf8(text, kByteBase + At(bytes, 0));
            bytes.remove_prefix(1);
        }
    }
    return text;
}

std::string RecordBytes(std::string_view text) {
    std::string bytes;
    for (char32_t character = 0; !text.empty();) {
        // A JSON string is valid UTF-8; a stray byte is kept as it is.
        const std::size_t length = std::max<std::size_t>(CharacterAt(text, character), 1);
        // The length test also guards against a stray byte, for which character still holds the
        // value from an earlier step.
        if (length == 3 && character >= kFirstByteCharacter && character <= kLastByteCharacter) {
            bytes += static_cast<char>(character - kByteBase);
        } else {
            bytes += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return bytes;
}

std::string FirstFormatBytes(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t lead = At(text, i);
        if (lead < 0x80) {
            bytes += text[i];
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
            // C3 BF gives (3 << 6) | 0x3F = 0xFF.
            bytes += static_cast<char>(((lead & 0x03) << 6) | (At(text, ++i) & 0x3F));
        } else {
            return std::string(text);  // a character above U+00FF: UTF-8 as it came
        }
    }
    // If the narrowed bytes are valid UTF-8, the text was not kept byte for byte and is returned
    // unchanged: C3 83 C2 A9 narrows to C3 A9, which is valid, so all four bytes stay.
    return IsUtf8(bytes) ? std::string(text) : bytes;
}

}  // namespace record
