#pragma once
#include <cstdint>

#include "sim/ide_channel.h"

namespace sim {

// A position with no device. Every register reads one value: 0xFF on an
// empty cable, where nothing drives the lines; 0x00 where the other device of
// the cable answers for the missing one. Commands go nowhere.
class AbsentDevice final : public ChannelDevice {
public:
    explicit AbsentDevice(std::uint8_t reads) : reads_(reads) {}

    void WriteRegister(std::uint16_t, std::uint8_t, bool) override {}
    void WriteCommand(std::uint8_t) override {}
    std::uint8_t ReadRegister(std::uint16_t) override { return reads_; }
    std::uint16_t ReadData() override { return static_cast<std::uint16_t>(reads_ * 0x0101); }
    void WriteData(std::uint16_t) override {}

    std::uint8_t Reads() const { return reads_; }

private:
    std::uint8_t reads_;
};

}  // namespace sim
