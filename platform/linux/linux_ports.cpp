/*
 * Serves port access through one of four static objects, one for each combination of held
 * channels. The combination is fixed in the type, so it is chosen once and no flags are looked up
 * on each access.
 */
#include "platform/linux/linux_ports.h"

#include "platform/linux/port_instructions.h"

namespace realpc {
namespace {

template <bool PrimaryHeld, bool SecondaryHeld>
class LinuxPorts final : public platform::PortIo {
public:
    std::uint8_t In8(std::uint16_t port) override { return Held(port) ? 0xFF : InByte(port); }
    std::uint16_t In16(std::uint16_t port) override { return Held(port) ? 0xFFFF : InWord(port); }
    void Out8(std::uint16_t port, std::uint8_t value) override {
        if (!Held(port)) OutByte(port, value);
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        if (!Held(port)) OutWord(port, value);
    }

private:
    // A false flag settles its half of the test at compile time, whatever the port.
    static constexpr bool Held(std::uint16_t port) {
        return (PrimaryHeld && InChannel(port, kIdeChannels[0])) ||
               (SecondaryHeld && InChannel(port, kIdeChannels[1]));
    }
};

LinuxPorts<false, false> freePorts;
LinuxPorts<true, false> primaryHeldPorts;
LinuxPorts<false, true> secondaryHeldPorts;
LinuxPorts<true, true> bothHeldPorts;

}  // namespace

// The index order matches kIdeChannels: {true, false} blocks the ports of kIdeChannels[0] and
// leaves those of kIdeChannels[1] reachable.
platform::PortIo& LinuxPortsFor(const HeldChannels& held) {
    if (held[0]) {
        if (held[1]) return bothHeldPorts;
        return primaryHeldPorts;
    }
    if (held[1]) return secondaryHeldPorts;
    return freePorts;
}

}  // namespace realpc
