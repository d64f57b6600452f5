#include "sim/pc.h"

#include <algorithm>
#include <stdexcept>

#include "sim/system_description.h"

namespace sim {

namespace {
// Position 2 is channel 1, unit 0; position 3 is channel 1, unit 1.
constexpr int kUnitsPerChannel = 2;
int ChannelOf(ide::IdePosition position) { return position / kUnitsPerChannel; }
int UnitOf(ide::IdePosition position) { return position % kUnitsPerChannel; }
}  // namespace

Pc::Pc(const PcSetup& setup) : machine(setup.machine) {
    struct Ports {
        std::uint16_t commandBase;
        std::uint16_t controlPort;
    };
    std::vector<Ports> all = {{ide::kLegacyPrimary.commandBase, ide::kLegacyPrimary.controlPort},
                              {ide::kLegacySecondary.commandBase, ide::kLegacySecondary.controlPort}};
    for (const ChannelSpec& channel : setup.channels) all.push_back({channel.commandBase, channel.controlPort});
    DescribeSystem(setup.channels, setup.claims, system_);
    for (std::size_t index = 0; index < all.size(); ++index) {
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

ide::DiscoveredChannels Pc::Discover(std::span<const ide::IdeChannel> named) {
    const std::string ioports = system_.Read("/proc/ioports", std::size_t{1} << 20).value_or("");
    return ide::DiscoverChannels(system_, ide::PortClaims::Parse(ioports), named);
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
    const auto positions = static_cast<ide::IdePosition>(std::min(channels_.size(), ide::kMaxChannels) * kUnitsPerChannel);
    for (ide::IdePosition position = 0; position < positions; ++position) {
        auto* drive = dynamic_cast<TargetDrive*>(&Device(position));
        if (drive == nullptr) continue;
        for (const std::string& fault : drive->ProtocolFaults()) {
            faults.push_back("position " + std::to_string(position) + ": " + fault);
        }
    }
    return faults;
}

}  // namespace sim
