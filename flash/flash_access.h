#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "platform/port_io.h"

namespace flash {

// Status the drive shows in flash mode when it is ready for the next access.
inline constexpr std::uint8_t FlashReady = 0x70;

// The addresses the flash mode reaches, 0x0000 to 0xFFFF: a chip may be
// larger, and what lies above stays out of reach.
inline constexpr std::uint32_t kFlashWindowBytes = 0x10000;

// Control codes, written to the control register OR-ed with the control base.
namespace code {
inline constexpr std::uint8_t AddressPhase = 0x15;
}  // namespace code

// The drive's vendor flash mode on one IDE channel. In it the task-file
// registers reach the flash chip: the cylinder registers carry the address,
// the sector number register the data byte, the sector count register takes
// control codes that step each access along, and the status register reads
// FlashReady when the drive is ready. A light view over the channel: it
// keeps no state between accesses and never writes the drive/head register.
class FlashAccess {
public:
    FlashAccess(platform::PortIo& ports, platform::Clock& clock, std::uint16_t basePort, std::uint8_t controlBase)
        : ports_(ports), clock_(clock), basePort_(basePort), controlBase_(controlBase) {}

    // True when the status register shows exactly expected within two ticks,
    // or at the one look made after them.
    [[nodiscard]] bool WaitForStatus(std::uint8_t expected);
    [[nodiscard]] bool EnterFlashMode();
    bool LeaveFlashMode();
    // Control code 0x15, address high, address low, then FlashReady. Only
    // bits 0 to 15 of the address reach the drive.
    [[nodiscard]] bool AddressPhase(std::uint32_t address);
    [[nodiscard]] bool WriteFlashByte(std::uint32_t address, std::uint8_t data);
    // Leaves data alone when the access fails.
    [[nodiscard]] bool ReadFlashByte(std::uint32_t address, std::uint8_t& data);
    // One JEDEC command: 0xAA at 0x5555, 0x55 at 0x2AAA, command at 0x5555.
    [[nodiscard]] bool SendFlashCommand(std::uint8_t command);

    void WriteControl(std::uint8_t controlCode);
    std::uint8_t ReadDataByte();

    platform::PortIo& Ports() { return ports_; }
    platform::Clock& Clock() { return clock_; }
    std::uint16_t BasePort() const { return basePort_; }

private:
    void Out(std::uint16_t offset, std::uint8_t value) { ports_.Out8(basePort_ + offset, value); }
    std::uint8_t In(std::uint16_t offset) { return ports_.In8(basePort_ + offset); }

    platform::PortIo& ports_;
    platform::Clock& clock_;
    std::uint16_t basePort_;
    std::uint8_t controlBase_;
};

}  // namespace flash
