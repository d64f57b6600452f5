#pragma once
#include <optional>
#include <string>

#include "platform/linux/refusals.h"
#include "platform/port_io.h"

namespace realpc {

struct RealPcSetup {
    std::optional<Refusal> refusal;    // set: the run must not start
    platform::PortIo* ports = nullptr;  // set when there is no refusal
    std::string heldNotice;             // kernel drivers holding channels; may be empty
};

// Everything between the file-name check and the screen: the machine check,
// port access, and the kernel driver check of /proc/ioports, which decides
// which channels are asked for at all.
RealPcSetup SetUpRealPc();

}  // namespace realpc
