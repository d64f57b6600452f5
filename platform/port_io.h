#pragma once
#include <cstdint>

namespace platform {

// Byte and word access to I/O ports. Every register access of the system goes
// through this one interface: a single indirect call, no allocation, no locks.
class PortIo {
public:
    virtual ~PortIo() = default;
    virtual std::uint8_t In8(std::uint16_t port) = 0;
    virtual std::uint16_t In16(std::uint16_t port) = 0;
    virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
    virtual void Out16(std::uint16_t port, std::uint16_t value) = 0;
};

}  // namespace platform
