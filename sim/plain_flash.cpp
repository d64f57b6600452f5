#include "sim/plain_flash.h"

#include <algorithm>

namespace sim {

namespace {
constexpr std::uint32_t kUnlockAddress1 = 0x5555;
constexpr std::uint32_t kUnlockAddress2 = 0x2AAA;
constexpr std::uint32_t kPlainAddressMask = PlainFlash::kSize - 1;
}  // namespace

PlainFlash::PlainFlash(std::uint8_t manufacturerId, std::uint8_t deviceId, Programming programming,
                       std::vector<std::uint8_t> contents)
    : manufacturerId_(manufacturerId), deviceId_(deviceId), programming_(programming), contents_(std::move(contents)) {
    // Pads short contents with 0xFF and cuts long ones, so every masked address is a valid index.
    contents_.resize(kSize, 0xFF);
}

std::uint8_t PlainFlash::ReadCycle(std::uint32_t address) {
    pageOpen_ = false;
    address &= kPlainAddressMask;
    if (identification_ && address <= 1) return address == 0 ? manufacturerId_ : deviceId_;
    return contents_[address];
}

void PlainFlash::WriteCycle(std::uint32_t address, std::uint8_t data) {
    address &= kPlainAddressMask;
    if (pageOpen_ && address / kPageSize == page_) {
        contents_[address] = data;
        return;
    }
    pageOpen_ = false;
    if (armed_ == Armed::Program && unlockStep_ == 0) {
        armed_ = Armed::Nothing;
        Program(address, data);
        return;
    }
    if (!Command(address, data)) unlockStep_ = 0;
}

// One cycle of an unlock-and-command sequence; false for a cycle that fits none.
bool PlainFlash::Command(std::uint32_t address, std::uint8_t data) {
    if (unlockStep_ == 0) {
        if (address != kUnlockAddress1 || data != 0xAA) return false;
        unlockStep_ = 1;
        return true;
    }
    if (unlockStep_ == 1) {
        if (address != kUnlockAddress2 || data != 0x55) return false;
        unlockStep_ = 2;
        return true;
    }
    if (address != kUnlockAddress1) return false;
    unlockStep_ = 0;
    // Read before armed_ is cleared, so that 0x10 erases only when the command before it was 0x80.
    const bool eraseArmed = armed_ == Armed::Erase;
    armed_ = Armed::Nothing;
    switch (data) {
        case 0x10:
            if (eraseArmed) std::fill(contents_.begin(), contents_.end(), 0xFF);
            break;
        case 0x90: identification_ = true; break;
        case 0xF0: identification_ = false; break;
        case 0x80: armed_ = Armed::Erase; break;
        case 0xA0: armed_ = Armed::Program; break;
        default: break;
    }
    return true;
}

void PlainFlash::Program(std::uint32_t address, std::uint8_t data) {
    if (programming_ == Programming::Byte) {
        // Programming 0x3C over 0xF0 leaves 0x30.
        contents_[address] &= data;
        return;
    }
    page_ = address / kPageSize;
    pageOpen_ = true;
    std::fill_n(contents_.begin() + page_ * kPageSize, kPageSize, 0xFF);
    contents_[address] = data;
}

}  // namespace sim
