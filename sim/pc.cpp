#include "sim/pc.h"

#include <stdexcept>

namespace sim {

namespace {
constexpr int kUnitsPerChannel = 2;
int ChannelOf(ide::IdePosition position) { return position / kUnitsPerChannel; }
int UnitOf(ide::IdePosition position) { return position % kUnitsPerChannel; }
}  // namespace

Pc::Pc(const PcSetup& setup) : machine(setup.machine) {
    std::vector<ide::IdeChannel> all = {ide::kLegacyPrimary, ide::kLegacySecondary};
    all.insert(all.end(), setup.channels.begin(), setup.channels.end());
    for (std::size_t index = 0; index < all.size(); ++index) {
        if (index >= 2) channelList_.Add(all[index]);
        // Positions past those a run can list hold nothing.
        const std::size_t first = index * kUnitsPerChannel;
        const DeviceSpec none{};
        const DeviceSpec& master = first < setup.devices.size() ? setup.devices[first] : none;
        const DeviceSpec& slave = first + 1 < setup.devices.size() ? setup.devices[first + 1] : none;
        const bool masterPresent = master.kind != DeviceSpec::Kind::Absent;
        const bool slavePresent = slave.kind != DeviceSpec::Kind::Absent;
        channels_.push_back(std::make_unique<IdeChannel>(all[index].commandBase, all[index].controlPort,
                                                         BuildDevice(master, machine, slavePresent),
                                                         BuildDevice(slave, machine, masterPresent)));
        machine.Claim(all[index].commandBase, ide::kCommandBlockPorts, *channels_.back());
        machine.Claim(all[index].controlPort, 1, *channels_.back());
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
    for (ide::IdePosition position = 0; position < channelList_.PositionCount(); ++position) {
        auto* drive = dynamic_cast<TargetDrive*>(&Device(position));
        if (drive == nullptr) continue;
        for (const std::string& fault : drive->ProtocolFaults()) {
            faults.push_back("position " + std::to_string(position) + ": " + fault);
        }
    }
    return faults;
}

}  // namespace sim
