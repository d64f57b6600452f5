#pragma once
#include <array>

#include "ide/ide_channel.h"
#include "ide/port_claims.h"
#include "platform/linux/real_pc_setup.h"

namespace realpc {

// The ports of a run's channels as the port layer is to grant and guard
// them: every channel's command block and control port but a held legacy
// channel's, which is kept from the hardware; the channels the user named
// are read before anything is written to them.
PortPlan PlanPorts(const ide::PortClaims& claims, const ide::ChannelList& channels,
                   const std::array<bool, 2>& legacyHeld);

// The legacy pair's alone, each unless a kernel driver holds it.
PortPlan PlanLegacyPorts(const ide::PortClaims& claims);

}  // namespace realpc
