#pragma once
#include "platform/linux/ide_channels.h"

namespace realpc {

// System control port B: bit 4 is the memory-refresh toggle.
inline constexpr unsigned kSystemControlPort = 0x61;

// Asks the kernel (ioperm, never iopl) for exactly the ports the flasher
// uses: port 0x61 and the command block of each channel no driver holds. 0
// when all were granted, else the errno of the refusal. Port 0x61 comes
// first: it tells whether port access is to be had at all.
int OpenPortAccess(const HeldChannels& held);

}  // namespace realpc
