#pragma once
#include <cstdint>

#include "flash/flash_access.h"
#include "platform/console.h"

namespace flash {

// Reads the chip's JEDEC codes in identification mode and looks them up in
// FlashChipTable; on success shows the chip's name. chipIndex is
// kSupportedChips when no supported chip matched.
[[nodiscard]] bool IdentifyFlashChip(FlashAccess& flash, platform::Console& console, std::uint8_t& chipIndex,
                                     std::uint8_t& chipMode);

}  // namespace flash
