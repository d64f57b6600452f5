/*
 * Carries flash accesses over the drive's task-file registers. A byte read or write starts with an
 * address phase that must end in the ready status, then moves the data through the sector number
 * register while control codes strobe the access. Commands are built from three such byte writes,
 * so a timeout in any address phase surfaces as false from the outermost call.
 */
#include "flash/flash_access.h"

#include <array>

#include "ide/ide_port_table.h"
#include "timing/tick_countdown.h"

namespace flash {

namespace {
namespace reg = ide::reg;

constexpr std::uint8_t kEnterFlashMode = 0x80;
constexpr std::uint8_t kLeaveFlashMode = 0x81;
constexpr std::uint8_t kFlashModeKey = 0x2A;      // sector number with the entry command
constexpr std::uint8_t kLeaveControlValue = 0x08;  // written as is, not OR-ed

constexpr std::array<std::uint8_t, 5> kWriteStrobes = {0x04, 0x20, 0x01, 0x42, 0x41};
constexpr std::array<std::uint8_t, 3> kReadStrobes = {0x01, 0x20, 0x08};

// The JEDEC unlock cycles and the command cycle.
constexpr std::array<std::uint32_t, 3> kCommandAddresses = {0x5555, 0x2AAA, 0x5555};
constexpr std::array<std::uint8_t, 2> kUnlockData = {0xAA, 0x55};
}  // namespace

bool FlashAccess::WaitForStatus(std::uint8_t expected) {
    // The whole byte must match: with 0x70 expected, 0x71 keeps the wait going.
    return timing::WaitTicks(2, [&] { return In(reg::Status) == expected; });
}

bool FlashAccess::EnterFlashMode() {
    // The key has to be in place first, since writing the command register starts the command.
    Out(reg::SectorNumber, kFlashModeKey);
    Out(reg::Command, kEnterFlashMode);
    return WaitForStatus(FlashReady);
}

bool FlashAccess::LeaveFlashMode() {
    Out(reg::SectorCount, kLeaveControlValue);
    Out(reg::Command, kLeaveFlashMode);
    // No status is awaited, so the result says only that both registers were written.
    return true;
}

void FlashAccess::WriteControl(std::uint8_t controlCode) {
    // With a control base of 0x80, code 0x15 goes out as 0x95.
    Out(reg::SectorCount, static_cast<std::uint8_t>(controlBase_ | controlCode));
}

std::uint8_t FlashAccess::ReadDataByte() { return In(reg::SectorNumber); }

bool FlashAccess::AddressPhase(std::uint32_t address) {
    WriteControl(code::AddressPhase);
    // The casts drop the higher address bits: 0x15555 selects the same cell as 0x5555.
    Out(reg::CylinderHigh, static_cast<std::uint8_t>(address >> 8));
    Out(reg::CylinderLow, static_cast<std::uint8_t>(address));
    return WaitForStatus(FlashReady);
}

bool FlashAccess::WriteFlashByte(std::uint32_t address, std::uint8_t data) {
    if (!AddressPhase(address)) return false;
    Out(reg::SectorNumber, data);
    for (std::uint8_t strobe : kWriteStrobes) WriteControl(strobe);
    return true;
}

bool FlashAccess::ReadFlashByte(std::uint32_t address, std::uint8_t& data) {
    if (!AddressPhase(address)) return false;
    for (std::uint8_t strobe : kReadStrobes) WriteControl(strobe);
    data = ReadDataByte();
    return true;
}

bool FlashAccess::SendFlashCommand(std::uint8_t command) {
    const std::array<std::uint8_t, 3> data = {kUnlockData[0], kUnlockData[1], command};
    for (std::size_t cycle = 0; cycle < kCommandAddresses.size(); ++cycle) {
        // A failed cycle ends the sequence at once, so the command byte is not sent after an
        // incomplete unlock.
        if (!WriteFlashByte(kCommandAddresses[cycle], data[cycle])) return false;
    }
    return true;
}

}  // namespace flash
