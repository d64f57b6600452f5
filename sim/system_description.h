#pragma once
#include <span>

#include "sim/channel_spec.h"
#include "sim/sim_system_files.h"

namespace sim {

// What the kernel of the simulated PC tells of its channels beyond the
// legacy pair, as the real PC's sysfs and procfs do: each PCI function under
// /sys/bus/pci/devices (its ids, class, configuration, resources, power
// state, bound driver), each Plug and Play device under /sys/bus/pnp/devices
// (its ids and resources), and /proc/ioports with the devices' ranges, the
// drivers' claims within them and the other claims given. A plain ISA
// channel has no entry anywhere: only a channel named by the user finds it.
void DescribeSystem(std::span<const ChannelSpec> channels, std::span<const PortClaimSpec> claims,
                    SimSystemFiles& files);

}  // namespace sim
