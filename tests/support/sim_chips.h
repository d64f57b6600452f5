#pragma once
// What the tests of the simulated chips share: time units, the unlocked
// command, the chips of one mode, and readable test names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "sim/jedec_flash_chip.h"

namespace test {

inline constexpr std::uint64_t kUs = 1000, kMs = 1'000'000;

// The JEDEC unlock, then the command at 0x5555.
inline void Command(sim::JedecFlashChip& chip, std::uint8_t command) {
    chip.WriteCycle(0x5555, 0xAA);
    chip.WriteCycle(0x2AAA, 0x55);
    chip.WriteCycle(0x5555, command);
}

inline std::vector<sim::ChipTraits> ChipsInMode(sim::ChipMode mode) {
    std::vector<sim::ChipTraits> chips;
    std::copy_if(sim::kSimChips.begin(), sim::kSimChips.end(), std::back_inserter(chips),
                 [mode](const sim::ChipTraits& t) { return t.mode == mode; });
    return chips;
}

// The chip's name as a test name; with its index where names repeat.
inline std::string ChipTestName(const testing::TestParamInfo<sim::ChipTraits>& info, bool withIndex = false) {
    std::string name(info.param.name);
    if (withIndex) name += "_" + std::to_string(info.index);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

}  // namespace test
