#pragma once
#include <array>
#include <cstdint>

#include "sim/ide_channel.h"

namespace sim {

// An ATA hard disk, as far as this system meets one: it knows no packet
// command and no vendor command, so it aborts every command it is given
// (ERR in the status, ABRT in the error register). Its task-file registers
// read back what was written, with the ATA signature after power-on.
class AtaDisk final : public ChannelDevice {
public:
    static constexpr std::uint8_t kReady = 0x50;    // DRDY, DSC
    static constexpr std::uint8_t kAborted = 0x51;  // DRDY, DSC, ERR
    static constexpr std::uint8_t kAbrt = 0x04;

    AtaDisk();

    void WriteRegister(std::uint16_t offset, std::uint8_t value, bool selected) override;
    void WriteCommand(std::uint8_t command) override;
    std::uint8_t ReadRegister(std::uint16_t offset) override;
    std::uint16_t ReadData() override { return 0x0000; }
    void WriteData(std::uint16_t) override {}

private:
    std::array<std::uint8_t, 8> registers_{};
    std::uint8_t status_ = kReady;
    std::uint8_t error_ = 0x01;  // diagnostic code "no error" after power-on
};

}  // namespace sim
