/*
 * Reads the chip's two code bytes in identification mode, sends the chip back to array reads, and
 * only then judges whether a table row matched. The mode is stored even without a match, taken
 * from the table's closing row. A failed access before the lookup returns with both outputs as the
 * caller left them.
 */
#include "flash/chip_identification.h"

#include <cstdio>

#include "flash/flash_chip_table.h"

namespace flash {

namespace {
constexpr std::uint8_t kEnterIdentification = 0x90;
constexpr std::uint8_t kLeaveIdentification = 0xF0;
constexpr std::uint32_t kManufacturerAddress = 0;
constexpr std::uint32_t kDeviceAddress = 1;
}  // namespace

bool IdentifyFlashChip(FlashAccess& flash, platform::Console& console, std::uint8_t& chipIndex,
                       std::uint8_t& chipMode) {
    std::uint8_t manufacturer = 0;
    std::uint8_t device = 0;
    if (!flash.SendFlashCommand(kEnterIdentification)) return false;
    if (!flash.ReadFlashByte(kManufacturerAddress, manufacturer)) return false;
    if (!flash.ReadFlashByte(kDeviceAddress, device)) return false;

    chipIndex = kSupportedChips;
    // The match index is also the loop bound, so a hit ends the search: a match at row 3 lowers
    // the bound to 3. With no hit it stays 8, the index of the closing row.
    for (std::uint8_t row = 0; row < chipIndex; ++row) {
        if (FlashChipTable[row].manufacturerId == manufacturer && FlashChipTable[row].deviceId == device) {
            chipIndex = row;
        }
    }
    chipMode = FlashChipTable[chipIndex].mode;

    // Back to reading the array whether or not the chip is known.
    if (!flash.SendFlashCommand(kLeaveIdentification)) return false;
    if (chipIndex == kSupportedChips) return false;

    char line[96];
    std::snprintf(line, sizeof line, "\nFlash Type : %.*s", static_cast<int>(FlashChipTable[chipIndex].name.size()),
                  FlashChipTable[chipIndex].name.data());
    console.SetTextColor(15);
    console.Write(line);
    return true;
}

}  // namespace flash
