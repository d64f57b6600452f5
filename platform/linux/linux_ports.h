#pragma once
#include "platform/linux/ide_channels.h"
#include "platform/port_io.h"

namespace realpc {

// Port I/O with the processor's own instructions, once ioperm has granted
// the ports (see port_access.h). The ports of a channel that a kernel driver
// holds are never reached: they read as an empty channel, whose floating bus
// gives all ones, and writes to them are dropped, so its two positions probe
// as absent.
//
// Where no driver holds a channel, an access costs the call and the
// instruction alone: the held-channel test exists only in the variants that
// need it.
platform::PortIo& LinuxPortsFor(const HeldChannels& held);

}  // namespace realpc
