/*
 * Builds descriptions of simulated IDE channels. A factory sets the ports and what identifies the
 * channel, leaving the struct's defaults elsewhere. The chained methods each change a copy and
 * return it, so the description they are called on stays as it was and a dropped result has no
 * effect.
 */
#include "sim/channel_spec.h"

#include <utility>

#include "sim/changed_copy.h"

namespace sim {

namespace {

// A PCI IDE channel's control block is four ports; its control port the third.
constexpr std::uint16_t kControlOffset = 2;

}  // namespace

ChannelSpec ChannelSpec::Driver(std::string name) const {
    // Capturing by reference lets the lambda move the parameter out; it has finished before Driver
    // returns.
    return Changed(*this, [&](ChannelSpec& s) { s.driver = std::move(name); });
}
ChannelSpec ChannelSpec::Ids(std::uint16_t vendorId, std::uint16_t deviceId) const {
    return Changed(*this, [&](ChannelSpec& s) {
        s.vendor = vendorId;
        s.device = deviceId;
    });
}
ChannelSpec ChannelSpec::ConfigByte(std::uint8_t offset, std::uint8_t value) const {
    return Changed(*this, [&](ChannelSpec& s) { s.configByte = {offset, value}; });
}
ChannelSpec ChannelSpec::IoDisabled() const {
    return Changed(*this, [](ChannelSpec& s) { s.ioEnabled = false; });
}
ChannelSpec ChannelSpec::PowerState(std::string state) const {
    return Changed(*this, [&](ChannelSpec& s) { s.powerState = std::move(state); });
}
ChannelSpec ChannelSpec::Inactive() const {
    return Changed(*this, [](ChannelSpec& s) { s.active = false; });
}

namespace channel {

ChannelSpec Pci(std::string address, int number, std::uint16_t commandBase, std::uint16_t controlBlock) {
    ChannelSpec spec;
    spec.kind = ChannelSpec::Kind::Pci;
    spec.address = std::move(address);
    spec.number = number;
    spec.commandBase = commandBase;
    // A control block at 0xD008 gives control port 0xD00A.
    spec.controlPort = static_cast<std::uint16_t>(controlBlock + kControlOffset);
    return spec;
}

// Unlike Pci, this takes the control port itself, and nothing is added to it.
ChannelSpec Pnp(std::string device, std::uint16_t commandBase, std::uint16_t controlPort) {
    ChannelSpec spec;
    spec.kind = ChannelSpec::Kind::Pnp;
    spec.pnpDevice = std::move(device);
    spec.commandBase = commandBase;
    spec.controlPort = controlPort;
    return spec;
}

// Leaves kind alone and so relies on Isa being the struct's default.
ChannelSpec Isa(std::uint16_t commandBase, std::uint16_t controlPort) {
    ChannelSpec spec;
    spec.commandBase = commandBase;
    spec.controlPort = controlPort;
    return spec;
}

}  // namespace channel

}  // namespace sim
