#pragma once
#include <cstdint>

namespace realpc {

// The x86 in and out instructions. A port the process has no ioperm grant
// for raises a general protection fault, which the kernel turns into SIGSEGV.

inline std::uint8_t InByte(std::uint16_t port) {
    std::uint8_t value;
    __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline std::uint16_t InWord(std::uint16_t port) {
    std::uint16_t value;
    __asm__ __volatile__("inw %w1, %w0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void OutByte(std::uint16_t port, std::uint8_t value) {
    __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline void OutWord(std::uint16_t port, std::uint16_t value) {
    __asm__ __volatile__("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

}  // namespace realpc
