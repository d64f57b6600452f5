#pragma once
#include "ide/channel_findings.h"
#include "ide/port_claims.h"
#include "platform/system_files.h"

namespace ide {

// The channels of the PC's Plug and Play IDE devices (an id of PNP0600
// among /sys/bus/pnp/devices/*/id: a sound card's IDE port, mostly), taken
// as the kernel set them up: active, the command block the first I/O
// resource and the control port the start of the second, as given (not
// always the command block + 0x206), no driver bound and no port held.
void FindPnpChannels(platform::SystemFiles& files, const PortClaims& claims, ChannelFindings& findings);

}  // namespace ide
