#include "sim/target_drive.h"

#include <cstdio>
#include <utility>

namespace sim {

namespace {
namespace offset {
constexpr std::uint16_t Features = 1;
constexpr std::uint16_t SectorCount = 2;
constexpr std::uint16_t SectorNumber = 3;
constexpr std::uint16_t CylinderLow = 4;
constexpr std::uint16_t CylinderHigh = 5;
constexpr std::uint16_t Status = 7;
}  // namespace offset

constexpr std::uint8_t kBsy = 0x80;

std::string CommandText(std::uint8_t command) {
    char text[16];
    std::snprintf(text, sizeof text, "command 0x%02X", command);
    return text;
}
}  // namespace

TargetDrive::TargetDrive(const Machine& machine, AtapiProfile profile, FlashModeFaults faults,
                         std::unique_ptr<FlashChip> chip)
    : machine_(machine),
      atapi_(machine, std::move(profile)),
      faults_(faults),
      chip_(std::move(chip)),
      decoder_(*chip_, protocolFaults_) {}

void TargetDrive::WriteRegister(std::uint16_t offset, std::uint8_t value, bool selected) {
    atapi_.WriteRegister(offset, value, selected);
    if (!flashMode_ || !selected) return;
    switch (offset) {
        case offset::Features: decoder_.UnusedRegister("features register written"); break;
        case offset::SectorCount: decoder_.WriteControl(value); break;
        case offset::SectorNumber: decoder_.WriteData(value); break;
        case offset::CylinderLow:
            decoder_.WriteAddressLow(value);
            DropOutIfDue();
            break;
        case offset::CylinderHigh: decoder_.WriteAddressHigh(value); break;
        default: break;  // the drive/head register only selects
    }
}

void TargetDrive::WriteCommand(std::uint8_t command) {
    if (command == kEnterFlashMode) ++entryCommands_;
    if (command == kLeaveFlashMode) ++leaveCommands_;
    if (flashMode_) {
        if (command == kEnterFlashMode) {
            if (decoder_.TakeEntry()) Enter();
        } else if (command == kLeaveFlashMode) {
            if (decoder_.TakeLeave()) flashMode_ = false;
        } else {
            decoder_.UnusedRegister(CommandText(command));
        }
        return;
    }
    const bool idle = !atapi_.Busy();
    if (command == kEnterFlashMode && std::cmp_greater(entryCommands_, faults_.ignoredEntries) && idle &&
        atapi_.Latched(offset::SectorNumber) == FlashModeDecoder::kEntryKey) {
        Enter();
    } else if (command == kLeaveFlashMode && idle &&
               atapi_.Latched(offset::SectorCount) == FlashModeDecoder::kLeaveValue) {
        // Not in flash mode: nothing to leave, and nothing to complain about.
    } else {
        atapi_.WriteCommand(command);
    }
}

std::uint8_t TargetDrive::ReadRegister(std::uint16_t offset) {
    if (!flashMode_) return atapi_.ReadRegister(offset);
    switch (offset) {
        case offset::Status: {
            const bool ready = machine_.NowNs() >= readyAtNs_;
            decoder_.ReadStatus(ready);
            return ready ? kFlashReady : kBsy;
        }
        case offset::SectorNumber: return decoder_.ReadData();
        case offset::Features: decoder_.UnusedRegister("error register read"); return 0x00;
        default: return atapi_.Latched(offset);
    }
}

std::uint16_t TargetDrive::ReadData() {
    if (!flashMode_) return atapi_.ReadData();
    decoder_.UnusedRegister("data register read");
    return 0x0000;
}

void TargetDrive::WriteData(std::uint16_t value) {
    if (!flashMode_) {
        atapi_.WriteData(value);
        return;
    }
    decoder_.UnusedRegister("data register written");
}

void TargetDrive::Enter() {
    flashMode_ = true;
    decoder_.Reset();
    readyAtNs_ = machine_.NowNs() + kEntryNs;
}

void TargetDrive::DropOutIfDue() {
    if (!faults_.dropsOutAfter || decoder_.AddressPhases() <= *faults_.dropsOutAfter) return;
    flashMode_ = false;
    decoder_.Reset();
}

}  // namespace sim
