#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ide/ide_channel.h"

namespace ide {

// A channel the user names on the command line: "0x1e8,0x3ee", its command
// block and its control port, in hexadecimal with the 0x (a bare 168 could
// be meant either way). Only such a channel, and the channels the kernel
// describes, are ever touched: no ISA address is probed unasked.
struct NamedChannelParse {
    std::optional<IdeChannel> channel;
    std::string error;  // for the usage message, when there is no channel
};
NamedChannelParse ParseNamedChannel(std::string_view text);

// Why the channel cannot go with the legacy pair and the channels named
// before it (it shares a port with one); empty when it can.
std::string NamedChannelClash(const IdeChannel& channel, std::span<const IdeChannel> named);

}  // namespace ide
