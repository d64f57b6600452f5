#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace menu {

// What a FAT12, FAT16 or FAT32 boot sector tells of its volume.
struct FatVolume {
    std::string serial;  // "1A2B-3C4D", as blkid shows it
    std::string label;   // printable, trailing blanks gone, other blanks '?'
    // Set by the kernel while the volume is mounted: it was not taken out
    // properly last time.
    bool dirty = false;
};

inline constexpr std::size_t kSectorBytes = 512;

// None for a sector that is no FAT boot sector with the extended fields
// (serial and label).
std::optional<FatVolume> ReadBootSector(std::span<const std::uint8_t> sector);

}  // namespace menu
