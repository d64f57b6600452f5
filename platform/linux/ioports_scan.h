#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/ide_channels.h"

namespace realpc {

// A kernel driver that has claimed ports of an IDE channel.
struct ChannelHolder {
    std::string driver;  // the name it claimed the ports under, e.g. ata_piix
    std::string device;  // the PCI device above that claim, e.g. 0000:00:01.1; empty if none
};

struct IoportsScan {
    // False when no entry shows a port address: the kernel hides them from a
    // process without CAP_SYS_ADMIN, and then nothing can be told.
    bool addressesShown = false;
    std::array<std::optional<ChannelHolder>, kIdeChannels.size()> holders;

    HeldChannels Held() const;
};

// Reads the text of /proc/ioports: one claimed range a line,
// "start-end : name", nested by two spaces a level. A channel is held when a
// name other than a bus's or a device's own resource covers any of its
// ports: a PCI device's line (0000:00:01.1) only reserves the range for it,
// while a driver claims it under its own name beneath that line.
IoportsScan ScanIoports(std::string_view text);

}  // namespace realpc
