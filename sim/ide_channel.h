#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/port_device.h"

namespace sim {

// Offsets of the command-block registers, named as a device sees them. The
// simulated PC keeps its own map, apart from the host's, so that a wrong
// offset on the host's side shows as wrong traffic.
namespace taskfile {
inline constexpr std::uint16_t Data = 0;
inline constexpr std::uint16_t Error = 1;  // written: features
inline constexpr std::uint16_t Features = 1;
inline constexpr std::uint16_t SectorCount = 2;
inline constexpr std::uint16_t InterruptReason = 2;  // a packet device's sector count, read
inline constexpr std::uint16_t SectorNumber = 3;
inline constexpr std::uint16_t CylinderLow = 4;
inline constexpr std::uint16_t ByteCountLow = 4;  // a packet device's cylinder low
inline constexpr std::uint16_t CylinderHigh = 5;
inline constexpr std::uint16_t ByteCountHigh = 5;
inline constexpr std::uint16_t DriveHead = 6;
inline constexpr std::uint16_t Command = 7;  // read: status
inline constexpr std::uint16_t Status = 7;
}  // namespace taskfile

// One of the two devices on an IDE cable, as the channel drives it, at the
// offsets of taskfile.
class ChannelDevice {
public:
    virtual ~ChannelDevice() = default;
    // Writes to offsets 1 to 6 reach both devices of the cable, whichever is
    // selected; selected says whether the drive/head register now names this
    // one.
    virtual void WriteRegister(std::uint16_t offset, std::uint8_t value, bool selected) = 0;
    // Only the selected device runs a command.
    virtual void WriteCommand(std::uint8_t command) = 0;
    // Offsets 1 to 7, read from the selected device.
    virtual std::uint8_t ReadRegister(std::uint16_t offset) = 0;
    virtual std::uint16_t ReadData() = 0;
    virtual void WriteData(std::uint16_t value) = 0;
};

// An IDE channel: eight ports of its command block, a master and a slave
// chosen by bit 4 of the drive/head register (the master after power-on),
// and the control port: Device Control written, the alternate status read.
class IdeChannel final : public PortDevice {
public:
    static constexpr int kMaster = 0;
    static constexpr int kSlave = 1;
    static constexpr std::uint8_t kNien = 0x02;  // Device Control: the drive's interrupt masked

    IdeChannel(std::uint16_t basePort, std::uint16_t controlPort, std::unique_ptr<ChannelDevice> master,
               std::unique_ptr<ChannelDevice> slave);

    ChannelDevice& Device(int unit) { return *devices_[unit]; }
    int Selected() const { return selected_; }
    // Every command written while the unit was selected, in order.
    const std::vector<std::uint8_t>& CommandsTo(int unit) const { return commands_[unit]; }
    // Commands written while the drive's interrupt was not masked: on a
    // channel whose interrupt line is shared with no driver to answer it,
    // each could have the kernel switch the line off.
    std::size_t UnmaskedCommands() const { return unmaskedCommands_; }
    bool InterruptMasked() const { return (deviceControl_ & kNien) != 0; }

    std::uint8_t Read8(std::uint16_t port) override;
    void Write8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t Read16(std::uint16_t port) override;
    void Write16(std::uint16_t port, std::uint16_t value) override;

private:
    static constexpr std::uint8_t kDeviceBit = 0x10;

    std::uint16_t Offset(std::uint16_t port) const { return static_cast<std::uint16_t>(port - basePort_); }

    std::uint16_t basePort_;
    std::uint16_t controlPort_;
    std::uint8_t deviceControl_ = 0;
    std::size_t unmaskedCommands_ = 0;
    std::array<std::unique_ptr<ChannelDevice>, 2> devices_;
    std::array<std::vector<std::uint8_t>, 2> commands_;
    int selected_ = kMaster;
};

}  // namespace sim
