#pragma once
#include <array>
#include <span>
#include <string>
#include <vector>

#include "ide/channel_findings.h"
#include "ide/ide_channel.h"
#include "ide/port_claims.h"
#include "platform/system_files.h"

namespace ide {

// Every IDE channel a run may drive, found from what the kernel describes
// (sysfs, and the claims of /proc/ioports) before any port is touched.
struct DiscoveredChannels {
    // The legacy pair first, always; then the native PCI channels, the Plug
    // and Play ones and the ones the user named, each no one else holds.
    ChannelList channels;
    std::array<bool, 2> legacyHeld{};  // a kernel driver holds a legacy channel
    ChannelFindings findings;          // the held ones, the ones not taken, the controllers elsewhere
    // A channel the user named that another device holds: the run must not
    // start, and this says why.
    std::string namedChannelRefusal;

    // For standard error before the screen and again after the run: the
    // channels drivers hold and how to release them, and the functions not
    // taken and why. Empty when there is nothing to tell.
    std::string Notice() const;
    // For the end of a run in which no position held a CD-ROM drive: where
    // the drive may be instead, and what the technician can do. Empty when
    // the PC shows no controller that could explain it.
    std::string UnreachableDriveAdvice() const;
};

DiscoveredChannels DiscoverChannels(platform::SystemFiles& files, const PortClaims& claims,
                                    std::span<const IdeChannel> named);

}  // namespace ide
