#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace sim {

// How a chip takes new data: a page-write chip erases and programs a whole
// 128-byte page at once; a byte-program chip is erased as a whole first and
// then takes one byte per program command.
enum class ChipMode : std::uint8_t { PageWrite = 0, ByteProgram = 1 };

// What the simulated chips are, from the makers' codes and typical timings.
// Kept apart from the host's own chip table on purpose: a wrong code shared
// by both would let every test pass.
struct ChipTraits {
    std::string_view name;
    std::uint8_t manufacturerId;
    std::uint8_t deviceId;
    ChipMode mode;
    std::uint32_t programUs;    // one byte program (byte-program chips)
    std::uint32_t chipEraseMs;  // the whole chip
    std::uint32_t byteLoadUs;   // page-write chips: a pause this long after a byte starts the write
    std::uint32_t pageWriteMs;  // page-write chips: erasing and programming one page
};

// Erase times set against the host: the SST39SF010 must be done within the
// host's fixed 100 ms, the AMIC and Perfect chips within its fixed 2000 ms;
// the others are waited for on their toggle bit and take seconds, as real
// parts do.
inline constexpr std::array<ChipTraits, 8> kSimChips{{
    {"W29EE011P", 0xDA, 0xC1, ChipMode::PageWrite, 0, 50, 200, 5},
    {"AT29C010A", 0x1F, 0xD5, ChipMode::PageWrite, 0, 20, 150, 10},
    {"MX29F001T/B", 0xC2, 0x18, ChipMode::ByteProgram, 14, 4000, 0, 0},
    {"SST39SF010", 0xBF, 0xB5, ChipMode::ByteProgram, 20, 75, 0, 0},
    {"AT49F001NT", 0x1F, 0x04, ChipMode::ByteProgram, 30, 2500, 0, 0},
    {"SST29EE010", 0xBF, 0x07, ChipMode::PageWrite, 0, 20, 175, 5},
    {"A290011", 0x37, 0xA1, ChipMode::ByteProgram, 15, 1200, 0, 0},
    {"PDT29C010L", 0x40, 0x01, ChipMode::ByteProgram, 25, 1500, 0, 0},
}};

constexpr bool CodesAreDistinct() {
    for (std::size_t i = 0; i < kSimChips.size(); ++i) {
        for (std::size_t j = i + 1; j < kSimChips.size(); ++j) {
            if (kSimChips[i].manufacturerId == kSimChips[j].manufacturerId &&
                kSimChips[i].deviceId == kSimChips[j].deviceId) {
                return false;
            }
        }
    }
    return true;
}
static_assert(CodesAreDistinct(), "two simulated chips answer with the same codes");

// How test reports name a chip.
inline void PrintTo(const ChipTraits& traits, std::ostream* out) { *out << traits.name; }

// The row of kSimChips with that name, or nullptr.
const ChipTraits* FindChipTraits(std::string_view name);

// A byte-program chip that answers identification with codes of no supported
// chip; 0xFF and 0xFF is what the host reads from a board where nothing drives
// the data lines.
ChipTraits UnknownChipTraits(std::uint8_t manufacturerId, std::uint8_t deviceId);

}  // namespace sim
