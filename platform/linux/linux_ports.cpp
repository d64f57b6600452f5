/*
 * Gives port access that keeps chosen I/O ports from the hardware: a read of a kept port returns
 * all ones and a write to it is dropped. LinuxPortsFor picks one of five static objects, so the
 * reference it returns needs no freeing. Four have the held channels fixed at compile time; the
 * fifth searches a list of ranges filled at run time.
 */
#include "platform/linux/linux_ports.h"

#include <vector>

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
    // The flags are constants, so with both false this is always false and every access goes
    // straight through. With PrimaryHeld, 0x1F0 to 0x1F7 are held and 0x1F8 is not.
    static constexpr bool Held(std::uint16_t port) {
        return (PrimaryHeld && InChannel(port, kIdeChannels[0])) ||
               (SecondaryHeld && InChannel(port, kIdeChannels[1]));
    }
};

// Any ranges at all: the legacy channels held among them.
class KeptLinuxPorts final : public platform::PortIo {
public:
    void Keep(const HeldChannels& held, std::span<const PortRange> kept) {
        // Replaces the ranges of an earlier call. As keptPorts is shared, references already
        // handed out follow the new list too.
        ranges_.assign(kept.begin(), kept.end());
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (held[i]) ranges_.push_back({kIdeChannels[i].basePort, kChannelPortCount});
        }
    }
    std::uint8_t In8(std::uint16_t port) override { return Kept(port) ? 0xFF : InByte(port); }
    std::uint16_t In16(std::uint16_t port) override { return Kept(port) ? 0xFFFF : InWord(port); }
    void Out8(std::uint16_t port, std::uint8_t value) override {
        if (!Kept(port)) OutByte(port, value);
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        if (!Kept(port)) OutWord(port, value);
    }

private:
    bool Kept(std::uint16_t port) const {
        for (const PortRange& range : ranges_) {
            if (range.Has(port)) return true;
        }
        return false;
    }
    std::vector<PortRange> ranges_;
};

LinuxPorts<false, false> freePorts;
LinuxPorts<true, false> primaryHeldPorts;
LinuxPorts<false, true> secondaryHeldPorts;
LinuxPorts<true, true> bothHeldPorts;
KeptLinuxPorts keptPorts;

}  // namespace

platform::PortIo& LinuxPortsFor(const HeldChannels& held, std::span<const PortRange> kept) {
    // Tested first, since the fixed objects know only the two channels; held goes along so that
    // those channels stay kept as well.
    if (!kept.empty()) {
        keptPorts.Keep(held, kept);
        return keptPorts;
    }
    if (held[0]) {
        if (held[1]) return bothHeldPorts;
        return primaryHeldPorts;
    }
    // With only held[1] set, a read of 0x177 gives 0xFF while 0x1F7 still reaches the hardware.
    if (held[1]) return secondaryHeldPorts;
    return freePorts;
}

}  // namespace realpc
