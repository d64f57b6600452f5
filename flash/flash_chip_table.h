#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace flash {

// How a chip is written.
enum ChipMode : std::uint8_t {
    kModePageWrite = 0,       // no separate erase; one protected write per 128-byte page
    kModeEraseThenByte = 1,   // whole-chip erase, then one protected program per byte
};

struct FlashChipEntry {
    std::uint8_t manufacturerId;
    std::uint8_t deviceId;
    std::uint8_t mode;
    std::string_view name;
    std::uint32_t bytes;  // the whole chip, which a chip erase clears
};

inline constexpr std::uint32_t kOneMegabitChipBytes = 128 * 1024;

inline constexpr std::uint8_t kSupportedChips = 8;

// Rows 0 to 7 are the supported chips; the last row is never matched and
// only names the mode when nothing matches.
inline constexpr std::array<FlashChipEntry, kSupportedChips + 1> FlashChipTable = {{
    {0xDA, 0xC1, kModePageWrite, "WINBOND(W29EE011P)", kOneMegabitChipBytes},
    {0x1F, 0xD5, kModePageWrite, "ATMEL(AT29C010A)", kOneMegabitChipBytes},
    {0xC2, 0x18, kModeEraseThenByte, "MXIC(MX29F001T/B)", kOneMegabitChipBytes},
    {0xBF, 0xB5, kModeEraseThenByte, "SST(SST39SF010)", kOneMegabitChipBytes},
    {0x1F, 0x04, kModeEraseThenByte, "ATMEL(AT49F001NT)", kOneMegabitChipBytes},
    {0xBF, 0x07, kModePageWrite, "SST(SST29EE010)", kOneMegabitChipBytes},
    {0x37, 0xA1, kModeEraseThenByte, "AMIC(A290011)", kOneMegabitChipBytes},
    {0x40, 0x01, kModeEraseThenByte, "Perfect(PDT29C010L)", kOneMegabitChipBytes},
    {0xFF, 0xFF, kModePageWrite, "Unknown Flash Memory", 0},
}};

}  // namespace flash
