#pragma once
#include <cstdint>
#include <deque>

#include "sim/port_device.h"

namespace test {

// A channel whose drive is always ready in flash mode (status 0x70, or what
// a test sets), and whose sector number register answers from a script
// (0xFF when the script is used up). Enough to state the host's register
// traffic without a chip behind it.
class FlashModeChannel final : public sim::PortDevice {
public:
    std::uint8_t status = 0x70;
    std::deque<std::uint8_t> dataBytes;

    std::uint8_t Read8(std::uint16_t port) override {
        switch (port & 7) {
            case 7:
                return status;
            case 3: {
                if (dataBytes.empty()) return 0xFF;
                const std::uint8_t byte = dataBytes.front();
                dataBytes.pop_front();
                return byte;
            }
            default:
                return 0x00;
        }
    }
    void Write8(std::uint16_t, std::uint8_t) override {}
};

}  // namespace test
