#pragma once
#include <cstdint>
#include <string_view>

#include "ide/ide_channel.h"

namespace ide {

// The channels found beyond the legacy pair, each named as the screen and
// the record show it. The texts given come from files of the running system
// and are kept only as printable text, cut to fit.

// A native-mode PCI IDE function's primary (number 1) or secondary (2)
// channel: "PCI 03:00.0 #1", the domain shown only when it is not 0000. Its
// interrupt is masked before the first command.
IdeChannel PciChannel(std::string_view address, int number, std::uint16_t commandBase, std::uint16_t controlPort);
// An ISA Plug and Play IDE device's channel: "PnP 00:01 0x168", with the
// device and its id ("00:01 PNP0600") as its source.
IdeChannel PnpChannel(std::string_view device, std::string_view id, std::uint16_t commandBase,
                      std::uint16_t controlPort);
// A channel the user named by its ports: "0x1E8".
IdeChannel NamedChannel(std::uint16_t commandBase, std::uint16_t controlPort);

}  // namespace ide
