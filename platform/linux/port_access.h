#pragma once
#include <span>

#include "platform/linux/ide_channels.h"

namespace realpc {

// System control port B: bit 4 is the memory-refresh toggle.
inline constexpr unsigned kSystemControlPort = 0x61;

// Asks the kernel (ioperm, never iopl) for port 0x61 alone: whether port
// access is to be had at all. 0, or the errno of the refusal.
int OpenSystemControlPort();

// Asks the kernel for exactly these ports, each range as it is (ioperm takes
// any port up to 0xFFFF): the command block and the control port of each
// channel no one else holds. 0 when all were granted, else the errno of the
// first refusal.
int OpenPortRanges(std::span<const PortRange> ranges);

}  // namespace realpc
