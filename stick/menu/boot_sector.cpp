/*
 * Reads a volume's serial, label and dirty mark straight from the bytes of its first sector. The
 * extended fields have the same layout on all FAT types but start at a different offset, so that
 * start is chosen first and the rest is read relative to it.
 */
#include "stick/menu/boot_sector.h"

#include <cstdio>

namespace menu {

namespace {

constexpr std::size_t kFatSectorsAt = 22;  // sectors of one FAT; 0 on FAT32
constexpr std::size_t kFat16Fields = 36;
constexpr std::size_t kFat32Fields = 64;
// Offsets within the extended fields.
constexpr std::size_t kStateAt = 1;
constexpr std::size_t kSignatureAt = 2;
constexpr std::size_t kSerialAt = 3;
constexpr std::size_t kLabelAt = 7;
constexpr std::size_t kLabelBytes = 11;
constexpr std::uint8_t kExtendedSignature = 0x29;

}  // namespace

std::optional<FatVolume> ReadBootSector(std::span<const std::uint8_t> sector) {
    // The size test must come first, as it guards every index below.
    if (sector.size() < kSectorBytes || sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
    const std::size_t at = sector[kFatSectorsAt] == 0 && sector[kFatSectorsAt + 1] == 0 ? kFat32Fields : kFat16Fields;
    if (sector[at + kSignatureAt] != kExtendedSignature) return std::nullopt;
    FatVolume volume;
    const std::uint8_t* serial = &sector[at + kSerialAt];
    char text[16];
    // Stored low byte first: 4D 3C 2B 1A becomes 1A2B-3C4D.
    std::snprintf(text, sizeof text, "%02X%02X-%02X%02X", serial[3], serial[2], serial[1], serial[0]);
    volume.serial = text;
    for (std::size_t i = 0; i < kLabelBytes; ++i) {
        const std::uint8_t c = sector[at + kLabelAt + i];
        volume.label += c > ' ' && c < 0x7F ? static_cast<char>(c) : c == ' ' ? ' ' : '?';
    }
    while (!volume.label.empty() && volume.label.back() == ' ') volume.label.pop_back();
    // Runs after the padding is cut, so only inner blanks change: "MY DISK    " becomes "MY?DISK".
    for (char& c : volume.label) {
        if (c == ' ') c = '?';
    }
    volume.dirty = (sector[at + kStateAt] & 1) != 0;
    return volume;
}

}  // namespace menu
