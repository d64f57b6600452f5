#pragma once
#include <array>
#include <cstdint>

namespace ide {

// IDE #1 master, IDE #1 slave, IDE #2 master, IDE #2 slave.
using IdePosition = int;
inline constexpr int kPositionCount = 4;

inline constexpr std::uint16_t kPrimaryBase = 0x1F0;
inline constexpr std::uint16_t kSecondaryBase = 0x170;

struct IdePortEntry {
    std::uint16_t basePort;
    std::uint8_t driveSelect;  // drive/head value: bits 7 and 5 set, bit 4 the device
};

inline constexpr std::array<IdePortEntry, kPositionCount> IdePortTable = {{
    {kPrimaryBase, 0xA0},
    {kPrimaryBase, 0xB0},
    {kSecondaryBase, 0xA0},
    {kSecondaryBase, 0xB0},
}};

// Offsets of the task-file registers from a channel's base port.
namespace reg {
inline constexpr std::uint16_t Data = 0;
inline constexpr std::uint16_t Features = 1;
inline constexpr std::uint16_t SectorCount = 2;  // read: interrupt reason
inline constexpr std::uint16_t SectorNumber = 3;
inline constexpr std::uint16_t CylinderLow = 4;   // read: byte count low
inline constexpr std::uint16_t CylinderHigh = 5;  // read: byte count high
inline constexpr std::uint16_t DriveHead = 6;
inline constexpr std::uint16_t Command = 7;  // read: status
inline constexpr std::uint16_t Status = 7;
}  // namespace reg

}  // namespace ide
