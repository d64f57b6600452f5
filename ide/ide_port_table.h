#pragma once
#include <cstdint>

namespace ide {

// A drive's place: two positions a channel (master, slave), counted over
// the run's channels in order, the legacy pair's four first: IDE #1 master,
// IDE #1 slave, IDE #2 master, IDE #2 slave.
using IdePosition = int;
inline constexpr int kPositionCount = 4;  // the legacy pair's

inline constexpr std::uint16_t kPrimaryBase = 0x1F0;
inline constexpr std::uint16_t kSecondaryBase = 0x170;

// The key that chooses a position at the prompt: 0 to 9, then letters.
constexpr char PositionKey(IdePosition position) {
    return static_cast<char>(position < 10 ? '0' + position : 'A' + (position - 10));
}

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
