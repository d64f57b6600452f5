#include "sim/ata_disk.h"

namespace sim {

// Sector count and number 1, cylinder 0: what an ATA device shows after
// power-on (a packet device shows 0x14, 0xEB in the cylinder registers).
AtaDisk::AtaDisk() : registers_{0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0xA0, 0x00} {}

void AtaDisk::WriteRegister(std::uint16_t offset, std::uint8_t value, bool) { registers_[offset] = value; }

void AtaDisk::WriteCommand(std::uint8_t) {
    status_ = kAborted;
    error_ = kAbrt;
}

std::uint8_t AtaDisk::ReadRegister(std::uint16_t offset) {
    if (offset == taskfile::Status) return status_;
    if (offset == taskfile::Error) return error_;
    return registers_[offset];
}

}  // namespace sim
