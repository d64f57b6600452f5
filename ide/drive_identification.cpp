#include <algorithm>

#include "ide/ide_device.h"

namespace ide {

namespace {

// Allocation length 255: with the byte count limit of the PACKET command
// the data come as one block.
constexpr Packet kInquiryPacket = {0x12, 0x00, 0x00, 0x00, 0xFF, 0x00};
// Immed 0, Start 0, LoEj 0: done when the disc has stopped, no eject.
constexpr Packet kStopUnitPacket = {0x1B};

constexpr std::uint32_t kInquiryMinimumBytes = 36;
constexpr std::size_t kModelOffset = 8;  // vendor (8) then product (16)
constexpr std::size_t kModelChars = 24;
constexpr std::size_t kRevisionOffset = 32;
// The revision level is 4 characters; a drive sending more adds a fifth,
// its first vendor-specific byte.
constexpr std::size_t kRevisionChars = 4;
static_assert(sizeof(DriveInfo::model) == kModelChars + 1);
static_assert(sizeof(DriveInfo::firmwareVersion) == kRevisionChars + 2);

// Copies up to count characters, stopping at a zero byte; the rest of the
// field, terminator included, is zero.
template <std::size_t N>
void CopyField(char (&field)[N], const std::uint8_t* source, std::size_t count) {
    std::fill(std::begin(field), std::end(field), '\0');
    for (std::size_t i = 0; i < count && source[i] != 0; ++i) field[i] = static_cast<char>(source[i]);
}

// Copies a text with its terminator; bytes after it are left alone.
template <std::size_t N>
void CopyText(char (&to)[N], const char (&from)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        to[i] = from[i];
        if (from[i] == '\0') return;
    }
}

}  // namespace

bool IdeDevice::Inquiry() { return RunPacketCommand(kInquiryPacket, true) && ParseInquiry(); }

bool IdeDevice::ParseInquiry() {
    if (transferCount_ < kInquiryMinimumBytes || dataBuffer_ == nullptr) return false;
    driveInfo_.deviceType = dataBuffer_[0] & 0x1F;
    CopyField(driveInfo_.model, dataBuffer_ + kModelOffset, kModelChars);
    const std::size_t revisionChars = transferCount_ > kInquiryMinimumBytes ? kRevisionChars + 1 : kRevisionChars;
    CopyField(driveInfo_.firmwareVersion, dataBuffer_ + kRevisionOffset, revisionChars);
    return true;
}

void IdeDevice::GetDriveInfo(DriveInfo& info) const {
    info.deviceType = driveInfo_.deviceType;
    CopyText(info.model, driveInfo_.model);
    CopyText(info.firmwareVersion, driveInfo_.firmwareVersion);
}

bool IdeDevice::StopUnit() { return RunPacketCommand(kStopUnitPacket, false); }

}  // namespace ide
