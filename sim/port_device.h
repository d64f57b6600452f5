#pragma once
#include <cstdint>

namespace sim {

// A device on the simulated port bus. Word access defaults to the byte
// access of the low port, as on an 8-bit register.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual std::uint8_t Read8(std::uint16_t port) = 0;
    virtual void Write8(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint16_t Read16(std::uint16_t port) { return 0xFF00 | Read8(port); }
    virtual void Write16(std::uint16_t port, std::uint16_t value) {
        Write8(port, static_cast<std::uint8_t>(value));
    }
};

}  // namespace sim
