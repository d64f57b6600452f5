/*
 * Finds a simulated chip by its exact name and makes up traits for codes outside the table.
 */
#include "sim/chip_traits.h"

#include <algorithm>

namespace sim {

const ChipTraits* FindChipTraits(std::string_view name) {
    const auto* row = std::find_if(kSimChips.begin(), kSimChips.end(),
                                   [&](const ChipTraits& traits) { return traits.name == name; });
    return row != kSimChips.end() ? row : nullptr;
}

ChipTraits UnknownChipTraits(std::uint8_t manufacturerId, std::uint8_t deviceId) {
    // The last two fields time page writes, which a byte-program chip does not do.
    return {"unknown", manufacturerId, deviceId, ChipMode::ByteProgram, 20, 1000, 0, 0};
}

}  // namespace sim
