/*
 * Builds the devices of a setup in pairs, one IdeChannel to a pair, and claims the channel's ports
 * on the machine so that port accesses reach them. The accessors turn a position into a channel
 * and a unit, then narrow the device found there to the type wanted. They do not check the range:
 * a position must be below kPositionCount.
 */
#include "sim/pc.h"

#include <stdexcept>

namespace sim {

namespace {
// Position 2 is channel 1, unit 0; position 3 is channel 1, unit 1.
constexpr int kUnitsPerChannel = 2;
int ChannelOf(ide::IdePosition position) { return position / kUnitsPerChannel; }
int UnitOf(ide::IdePosition position) { return position % kUnitsPerChannel; }
}  // namespace

Pc::Pc(const PcSetup& setup) : machine(setup.machine) {
    for (int index = 0; index < 2; ++index) {
        const DeviceSpec& master = setup.devices[index * kUnitsPerChannel];
        const DeviceSpec& slave = setup.devices[index * kUnitsPerChannel + 1];
        const bool masterPresent = master.kind != DeviceSpec::Kind::Absent;
        const bool slavePresent = slave.kind != DeviceSpec::Kind::Absent;
        const std::uint16_t base = ide::IdePortTable[index * kUnitsPerChannel].basePort;
        // Each device is told whether its neighbour is present, since an absent one's register
        // reads can depend on it.
        channels_[index] = std::make_unique<IdeChannel>(base, BuildDevice(master, machine, slavePresent),
                                                        BuildDevice(slave, machine, masterPresent));
        machine.Claim(base, 8, *channels_[index]);
    }
    for (const ScriptedKey& key : setup.keys) keyboard.Add(key);
}

ChannelDevice& Pc::Device(ide::IdePosition position) {
    return channels_[ChannelOf(position)]->Device(UnitOf(position));
}

const std::vector<std::uint8_t>& Pc::CommandsTo(ide::IdePosition position) const {
    return channels_[ChannelOf(position)]->CommandsTo(UnitOf(position));
}

TargetDrive& Pc::Drive(ide::IdePosition position) {
    // The pointer form of dynamic_cast gives null for another type, so the error can name the
    // position.
    auto* drive = dynamic_cast<TargetDrive*>(&Device(position));
    if (drive == nullptr) throw std::logic_error("no target drive at position " + std::to_string(position));
    return *drive;
}

AtapiDevice& Pc::Atapi(ide::IdePosition position) {
    if (auto* drive = dynamic_cast<TargetDrive*>(&Device(position))) return drive->Atapi();
    auto* device = dynamic_cast<AtapiDevice*>(&Device(position));
    if (device == nullptr) throw std::logic_error("no ATAPI device at position " + std::to_string(position));
    return *device;
}

std::vector<std::string> Pc::ProtocolFaults() {
    std::vector<std::string> faults;
    for (ide::IdePosition position = 0; position < ide::kPositionCount; ++position) {
        auto* drive = dynamic_cast<TargetDrive*>(&Device(position));
        // Other devices are passed over, so an empty list can also mean that there is no target
        // drive.
        if (drive == nullptr) continue;
        for (const std::string& fault : drive->ProtocolFaults()) {
            faults.push_back("position " + std::to_string(position) + ": " + fault);
        }
    }
    return faults;
}

}  // namespace sim
