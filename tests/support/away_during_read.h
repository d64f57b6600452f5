#pragma once
#include <cstdint>

#include "sim/machine.h"
#include "sim/port_device.h"

namespace test {

// Put over a channel's ports in front of the device that answers them: on
// the nth read of one register after Arm, the program is kept off the
// processor for awayNs right after the read, as a busy machine may do to any
// process. The machine's time jumps on and the timer ticks that fell due
// meanwhile are delivered.
class AwayDuringRead final : public sim::PortDevice {
public:
    AwayDuringRead(sim::Machine& machine, sim::PortDevice& device, std::uint16_t base, int offset)
        : machine_(machine), device_(device), offset_(offset) {
        machine.Claim(base, 8, *this);
    }

    void Arm(int nthRead, std::uint64_t awayNs) {
        nthRead_ = nthRead;
        awayNs_ = awayNs;
        reads_ = 0;
    }

    std::uint8_t Read8(std::uint16_t port) override {
        const std::uint8_t value = device_.Read8(port);
        if ((port & 7) == offset_ && ++reads_ == nthRead_) machine_.Advance(awayNs_);
        return value;
    }
    std::uint16_t Read16(std::uint16_t port) override { return device_.Read16(port); }
    void Write8(std::uint16_t port, std::uint8_t value) override { device_.Write8(port, value); }
    void Write16(std::uint16_t port, std::uint16_t value) override { device_.Write16(port, value); }

private:
    sim::Machine& machine_;
    sim::PortDevice& device_;
    int offset_;
    int nthRead_ = 0;
    std::uint64_t awayNs_ = 0;
    int reads_ = 0;
};

}  // namespace test
