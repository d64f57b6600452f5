#pragma once
#include <string>

#include "platform/linux/ioports_scan.h"

namespace realpc {

// What the user must be told about the channels that kernel drivers hold:
// which driver holds which channel, why 73KV leaves it alone, and how to
// release it. Empty when no channel is held.
std::string HeldChannelNotice(const IoportsScan& scan);

}  // namespace realpc
