#pragma once
#include <span>

#include "ide/channel_findings.h"
#include "ide/pci_functions.h"
#include "ide/port_claims.h"

namespace ide {

// The native-mode channels of the PC's PCI IDE functions (class 0x0101),
// taken only as the kernel describes them: the programming interface says
// the channel is native (bit 0 the primary, bit 2 the secondary), I/O space
// is on in the command register, the channel's two BARs are assigned I/O
// ranges (BAR0/BAR1 the primary, BAR2/BAR3 the secondary, the control port
// 2 into the second), no driver is bound, the function is in D0, it is none
// of the controllers that need vendor set-up, and nothing holds a port of
// it. Nothing is ever switched on, switched over or written to make one so.
// A channel in compatibility mode is the legacy pair's and is not counted
// again. Also notes the mass-storage controllers through which 73KV reaches
// no drive (AHCI, RAID and the like).
void FindPciChannels(std::span<const PciFunction> functions, const PortClaims& claims, ChannelFindings& findings);

}  // namespace ide
