#include "app/firmware_upgrader.h"

#include <cstddef>
#include <new>

#include "timing/tick_countdown.h"

namespace app {

namespace {

// The drive object's block is asked for in the same size on every build: a
// trace keeps the size of each allocation, and one that a 32-bit build
// recorded (the stick's) replays on a 64-bit one. Raising it changes every
// trace's allocations: record them again then.
constexpr std::size_t kDriveBlockBytes = 64;
static_assert(sizeof(ide::IdeDevice) <= kDriveBlockBytes);

}  // namespace

FirmwareUpgrader::FirmwareUpgrader(platform::Platform& platformIn, const FirmwareImage& imageIn)
    : platform(platformIn), image(imageIn) {
    timing::InstallTickHook(platform.timer);
    if (void* memory = platform.heap.Allocate(kDriveBlockBytes)) {
        drive = new (memory) ide::IdeDevice(platform);
    }
}

FirmwareUpgrader::~FirmwareUpgrader() {
    LeaveFlashModeEverywhere();
    timing::RemoveTickHook(platform.timer);
    DestroyDrive();
}

void FirmwareUpgrader::ParseCommandLine(std::int16_t wordCount, std::span<const std::string_view> words) {
    if (LargeBannersRequested(wordCount, words)) largeBanners = true;
}

// Every drive that this run sent the flash-mode entry gets the leave
// command once; no other drive gets any vendor command. Only the chosen
// drive is ever sent the entry, and it is the one selected on its channel
// from then on.
void FirmwareUpgrader::LeaveFlashModeEverywhere() {
    for (ide::IdePosition position = 0; position < channels.PositionCount(); ++position) {
        if ((flashEntryPositions & (1u << position)) == 0) continue;
        const std::uint16_t base = channels.OfPosition(position).commandBase;
        flash::FlashAccess(platform.ports, platform.clock, base, controlBase).LeaveFlashMode();
    }
    flashEntryPositions = 0;
}

void FirmwareUpgrader::ReleaseImageBlocks() {
    for (std::uint8_t*& block : imageBlocks) {
        platform.heap.Release(block);
        block = nullptr;
    }
}

void FirmwareUpgrader::DestroyDrive() {
    if (drive == nullptr) return;
    drive->~IdeDevice();
    platform.heap.Release(drive);
    drive = nullptr;
}

}  // namespace app
