#pragma once
#include <span>

#include "platform/linux/ide_channels.h"
#include "platform/port_io.h"

namespace realpc {

// Port I/O with the processor's own instructions, once ioperm has granted
// the ports (see port_access.h). The ports of a legacy channel that a kernel
// driver holds, and the ranges in kept, are never reached: they read as an
// empty channel, whose floating bus gives all ones, and writes to them are
// dropped, so their positions probe as absent.
//
// Where nothing is kept from the hardware, an access costs the call and the
// instruction alone: the tests exist only in the variants that need them.
platform::PortIo& LinuxPortsFor(const HeldChannels& held, std::span<const PortRange> kept = {});

}  // namespace realpc
