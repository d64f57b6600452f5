#pragma once
#include <string>
#include <vector>

#include "ide/held_channel_notice.h"
#include "ide/ide_channel.h"

namespace ide {

// What the search of one kind of channel found: channels to probe, channels
// a driver holds, functions it does not take and why, and controllers
// through which no drive can be flashed at all.
struct ChannelFindings {
    std::vector<IdeChannel> channels;
    std::vector<HeldChannel> held;
    std::vector<std::string> notTaken;   // a line each, without the newline
    std::vector<std::string> elsewhere;  // "an AHCI SATA controller (PCI 00:1f.2)"
};

}  // namespace ide
