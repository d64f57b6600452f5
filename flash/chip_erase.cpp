#include "flash/chip_erase.h"

#include <algorithm>
#include <array>

#include "timing/poll_with_last_look.h"
#include "timing/refresh_toggle_delay.h"

namespace flash {

namespace {

constexpr std::uint8_t kToggleBit = 0x40;      // DQ6
constexpr std::uint8_t kTimeLimitFlag = 0x20;  // DQ5
constexpr std::uint8_t kEraseSetup = 0x80;
constexpr std::uint8_t kChipErase = 0x10;

// Control codes that make the drive read the chip's status byte. Makers
// without a sequence of their own use the ordinary read sequence, which on
// these JEDEC chips shows the toggle bit while an operation runs.
struct StatusRead {
    std::uint8_t manufacturerId;
    bool refreshDelayFirst;
    std::uint8_t codeCount;
    std::array<std::uint8_t, 8> codes;
};
constexpr std::array<StatusRead, 3> kStatusReads = {{
    {0x1F, false, 5, {0x01, 0x20, 0x08, 0x04, 0x10}},
    {0xBF, true, 4, {0x02, 0x20, 0x04, 0x10}},
    {0x40, false, 8, {0x20, 0x01, 0x08, 0x10, 0x02, 0x02, 0x04, 0x04}},
}};
constexpr StatusRead kOrdinaryRead = {0x00, false, 3, {0x01, 0x20, 0x08}};

const StatusRead& StatusReadFor(std::uint8_t manufacturerId) {
    const auto* found = std::find_if(kStatusReads.begin(), kStatusReads.end(),
                                     [&](const StatusRead& r) { return r.manufacturerId == manufacturerId; });
    return found != kStatusReads.end() ? *found : kOrdinaryRead;
}

// Chips whose erase is waited for by a fixed time instead of the toggle bit.
struct FixedEraseWait {
    std::uint8_t manufacturerId;
    std::uint8_t deviceId;
    std::uint32_t eraseWaitMs;
};
constexpr std::array<FixedEraseWait, 3> kFixedEraseWaits = {{
    {0x37, 0xA1, 2000},
    {0x40, 0x01, 2000},
    {0xBF, 0xB5, 100},
}};

}  // namespace

bool ReadFlashStatus(FlashAccess& flash, std::uint8_t manufacturerId, std::uint32_t address, std::uint8_t& status) {
    if (!flash.AddressPhase(address)) return false;
    const StatusRead& read = StatusReadFor(manufacturerId);
    if (read.refreshDelayFirst) timing::RefreshToggleDelay(flash.Ports(), flash.Clock(), 1);
    for (std::uint8_t i = 0; i < read.codeCount; ++i) flash.WriteControl(read.codes[i]);
    status = flash.ReadDataByte();
    return true;
}

bool WaitToggleBit(FlashAccess& flash, const FlashChipEntry& chip, std::uint64_t limitMicros) {
    const std::uint64_t start = flash.Clock().NowMicros();
    std::uint8_t previous = 0;
    if (!ReadFlashStatus(flash, chip.manufacturerId, 0, previous)) return false;
    // Each look ends the wait when the next read agrees with the one before
    // in the toggle bit, or when it fails.
    bool failed = false;
    const auto nextReadAgrees = [&] {
        std::uint8_t current = 0;
        if (!ReadFlashStatus(flash, chip.manufacturerId, 0, current)) {
            failed = true;
            return true;
        }
        const bool agrees = ((previous ^ current) & kToggleBit) == 0;
        // Still toggling after the chip raised its own time-limit flag.
        failed = !agrees && (previous & kTimeLimitFlag) != 0;
        previous = current;
        return agrees || failed;
    };
    // Past the limit a read made before it must not decide: a fresh pair.
    const auto freshPairAgrees = [&] {
        if (!ReadFlashStatus(flash, chip.manufacturerId, 0, previous)) {
            failed = true;
            return true;
        }
        return nextReadAgrees();
    };
    const bool over = timing::PollWithLastLook([&] { return flash.Clock().NowMicros() - start >= limitMicros; },
                                               nextReadAgrees, freshPairAgrees);
    return over && !failed;
}

bool EraseChip(FlashAccess& flash, const FlashChipEntry& chip, std::uint8_t chipMode) {
    if (chipMode != kModeEraseThenByte) return true;
    if (!flash.SendFlashCommand(kEraseSetup)) return false;
    if (!flash.SendFlashCommand(kChipErase)) return false;
    for (const FixedEraseWait& wait : kFixedEraseWaits) {
        if (wait.manufacturerId == chip.manufacturerId && wait.deviceId == chip.deviceId) {
            flash.Clock().WaitMs(wait.eraseWaitMs);
            return true;
        }
    }
    return WaitToggleBit(flash, chip, kEraseToggleLimitMicros);
}

}  // namespace flash
