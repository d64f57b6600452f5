#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace ide {

// PCI IDE controllers whose task file is not a plain one until their vendor
// set-up has run, as the kernel's own drivers for them show: such a
// controller is never taken, even in native mode. A row applies when the
// configuration byte at configOffset, masked, equals value; a mask of 0
// applies the row always.
struct VendorSetupController {
    std::uint16_t vendor;
    std::uint16_t device;
    std::uint8_t configOffset;
    std::uint8_t mask;
    std::uint8_t value;
    std::string_view why;  // ends the line "PCI 0000:03:00.0 (1283:8212) is not taken: ..."
};

// ITE's smart mode: the card's firmware answers only a hard disk's reads,
// writes and identify, never a PACKET command (the driver's smart mode
// passes no other). Silicon Image's IDE clock at 0x8A: both bits set is
// clocking off, which the driver must start before the channels answer.
// Workbit's Ninja32 keeps its task file at offset 0x10 of BAR0 and needs
// its vendor registers written first.
inline constexpr std::string_view kSmartMode =
    "it is in its RAID (smart) mode, in which its own firmware takes only a hard disk's commands; put it in "
    "IDE (pass-through) mode (its jumper, or its pass-through firmware) and run 73KV again";
inline constexpr std::string_view kClockOff =
    "its IDE clock is off, and only its driver's set-up starts it";
inline constexpr std::string_view kNinja32 =
    "its task file is not at its ports' start and answers only after the card's vendor set-up";

inline constexpr std::array<VendorSetupController, 9> kVendorSetupControllers = {{
    {0x1283, 0x8211, 0x50, 0x01, 0x01, kSmartMode},
    {0x1283, 0x8212, 0x50, 0x01, 0x01, kSmartMode},
    {0x1095, 0x0680, 0x8A, 0x30, 0x30, kClockOff},
    {0x10FC, 0x0003, 0, 0, 0, kNinja32},
    {0x1145, 0x8008, 0, 0, 0, kNinja32},
    {0x1145, 0xF008, 0, 0, 0, kNinja32},
    {0x1145, 0xF021, 0, 0, 0, kNinja32},
    {0x1145, 0xF024, 0, 0, 0, kNinja32},
    {0x1145, 0xF02C, 0, 0, 0, kNinja32},
}};

}  // namespace ide
