/*
 * Routes the task file of one drive either to its ATAPI side or, in flash mode, to the decoder in
 * front of the flash chip. Register writes reach the ATAPI side in both modes, because
 * WriteCommand reads the entry and leave values back from its latches. Accesses that flash mode
 * has no use for go to the decoder as unused registers.
 */
#include "sim/target_drive.h"

#include <cstdio>
#include <utility>

namespace sim {

namespace {
constexpr std::uint8_t kBsy = 0x80;

std::string CommandText(std::uint8_t command) {
    char text[16];
    std::snprintf(text, sizeof text, "command 0x%02X", command);
    return text;
}
}  // namespace

// chip_ must not be null. It and protocolFaults_ are declared before decoder_, so both exist when
// the decoder is built from them.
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
        case taskfile::Features: decoder_.UnusedRegister("features register written"); break;
        case taskfile::SectorCount: decoder_.WriteControl(value); break;
        case taskfile::SectorNumber: decoder_.WriteData(value); break;
        case taskfile::CylinderLow:
            decoder_.WriteAddressLow(value);
            // Comes after the decoder has taken the write, so the count tested includes it: with
            // dropsOutAfter 2, the write that brings the count to 3 ends flash mode.
            DropOutIfDue();
            break;
        case taskfile::CylinderHigh: decoder_.WriteAddressHigh(value); break;
        default: break;  // the drive/head register only selects
    }
}

void TargetDrive::WriteCommand(std::uint8_t command) {
    // Counted before any check, so refused entries count too. With ignoredEntries 1 the first
    // entry gives 1 > 1, false, and goes to the ATAPI side; the second gives 2 > 1 and can enter.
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
        atapi_.Latched(taskfile::SectorNumber) == FlashModeDecoder::kEntryKey) {
        Enter();
    } else if (command == kLeaveFlashMode && idle &&
               atapi_.Latched(taskfile::SectorCount) == FlashModeDecoder::kLeaveValue) {
        // Not in flash mode: nothing to leave, and nothing to complain about.
    } else {
        atapi_.WriteCommand(command);
    }
}

std::uint8_t TargetDrive::ReadRegister(std::uint16_t offset) {
    if (!flashMode_) return atapi_.ReadRegister(offset);
    switch (offset) {
        case taskfile::Status: {
            const bool ready = machine_.NowNs() >= readyAtNs_;
            // The decoder is told of a busy answer as well as a ready one.
            decoder_.ReadStatus(ready);
            return ready ? kFlashReady : kBsy;
        }
        case taskfile::SectorNumber: return decoder_.ReadData();
        case taskfile::Features: decoder_.UnusedRegister("error register read"); return 0x00;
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
    // Entered at 5,000 ns, the drive shows busy until 105,000 ns and FlashReady from then on. A
    // repeated entry starts this time anew.
    readyAtNs_ = machine_.NowNs() + kEntryNs;
}

void TargetDrive::DropOutIfDue() {
    if (!faults_.dropsOutAfter || decoder_.AddressPhases() <= *faults_.dropsOutAfter) return;
    flashMode_ = false;
    decoder_.Reset();
}

}  // namespace sim
