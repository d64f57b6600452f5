#pragma once
#include <string_view>
#include <vector>

#include "sim/jedec_flash_chip.h"
#include "sim/pc_setup.h"

namespace test {

inline constexpr std::uint32_t kFlashWindow = 0x10000;

// The target drive with the named chip, holding old firmware.
inline sim::DeviceSpec OldFirmwareDrive(std::string_view chip, sim::ChipOptions options = {}) {
    const sim::ChipTraits traits = *sim::FindChipTraits(chip);
    options.contents = sim::InitialContents::OldFirmware;
    return sim::device::TargetDrive([traits, options](sim::Machine& m) -> std::unique_ptr<sim::FlashChip> {
        return sim::MakeChip(traits, m, options);
    });
}

// A chip erase that fails at once: the chip raises its time-limit flag
// (DQ5) a millisecond in, where a toggle that never stops takes the whole
// erase limit to fail.
inline const sim::ChipOptions kEraseFailsSoon{.eraseFault = sim::EraseFault::Dq5Rises,
                                                  .eraseDq5AfterNs = 1'000'000};

// What such a chip holds in the window the flash mode reaches.
inline std::vector<std::uint8_t> OldFirmwareWindow() {
    std::vector<std::uint8_t> bytes(kFlashWindow);
    for (std::uint32_t a = 0; a < kFlashWindow; ++a) bytes[a] = sim::OldFirmwareByte(a);
    return bytes;
}

}  // namespace test
