/*
 * Routes the host's port accesses on one IDE cable to the two devices behind it. Data, status
 * reads and commands go to the selected device alone, other register writes reach both, and a
 * drive/head write moves the selection that later accesses use. The channel itself keeps the
 * Device Control value and a log of commands for each unit.
 */
#include "sim/ide_channel.h"

namespace sim {

IdeChannel::IdeChannel(std::uint16_t basePort, std::uint16_t controlPort, std::unique_ptr<ChannelDevice> master,
                       std::unique_ptr<ChannelDevice> slave)
    : basePort_(basePort), controlPort_(controlPort), devices_{std::move(master), std::move(slave)} {}

std::uint8_t IdeChannel::Read8(std::uint16_t port) {
    if (port == controlPort_) return devices_[selected_]->ReadRegister(taskfile::Status);
    const std::uint16_t offset = Offset(port);
    // A byte read still takes a whole word from the device and drops its high half.
    if (offset == taskfile::Data) return static_cast<std::uint8_t>(devices_[selected_]->ReadData());
    return devices_[selected_]->ReadRegister(offset);
}

void IdeChannel::Write8(std::uint16_t port, std::uint8_t value) {
    if (port == controlPort_) {
        deviceControl_ = value;
        return;
    }
    const std::uint16_t offset = Offset(port);
    if (offset == taskfile::Data) {
        devices_[selected_]->WriteData(value);
        return;
    }
    if (offset == taskfile::Command) {
        commands_[selected_].push_back(value);
        if (!InterruptMasked()) ++unmaskedCommands_;
        devices_[selected_]->WriteCommand(value);
        return;
    }
    // The selection moves before the loop, so both devices already hear the new choice: 0xB0 has
    // bit 4 set, and the slave gets selected as true.
    if (offset == taskfile::DriveHead) selected_ = (value & kDeviceBit) != 0 ? kSlave : kMaster;
    for (int unit : {kMaster, kSlave}) devices_[unit]->WriteRegister(offset, value, unit == selected_);
}

std::uint16_t IdeChannel::Read16(std::uint16_t port) {
    if (Offset(port) == taskfile::Data) return devices_[selected_]->ReadData();
    return PortDevice::Read16(port);
}

void IdeChannel::Write16(std::uint16_t port, std::uint16_t value) {
    if (Offset(port) == taskfile::Data) {
        devices_[selected_]->WriteData(value);
        return;
    }
    PortDevice::Write16(port, value);
}

}  // namespace sim
