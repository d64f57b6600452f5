/*
 * Turns a channel's ports and the text that describes it into an IdeChannel, one function for each
 * kind beyond the legacy pair. Names are formatted in a local buffer and stored through
 * ChannelText::Assign, which cuts them to fit and replaces unprintable bytes with '?'. The ports
 * are stored as given, without a check.
 */
#include "ide/channel_names.h"

#include <cstdio>

namespace ide {

namespace {

constexpr std::string_view kNoDomain = "0000:";

std::string_view CutTo(std::string_view text, std::size_t bytes) { return text.substr(0, bytes); }

}  // namespace

IdeChannel PciChannel(std::string_view address, int number, std::uint16_t commandBase, std::uint16_t controlPort) {
    const std::string_view shown = address.starts_with(kNoDomain) ? address.substr(kNoDomain.size()) : address;
    char name[kChannelNameBytes + 8];
    // Cutting the address to 16 characters keeps the channel number: 4 + 16 + 3 is 23, which fits
    // the 24-byte name with its NUL. The precision also bounds the read, since a string_view need
    // not end in a NUL.
    std::snprintf(name, sizeof name, "PCI %.*s #%d", static_cast<int>(CutTo(shown, 16).size()), shown.data(), number);
    IdeChannel channel{ChannelKind::PciNative, commandBase, controlPort, true, {}, {}};
    channel.name.Assign(name);
    channel.source.Assign(address);
    return channel;
}

IdeChannel PnpChannel(std::string_view device, std::string_view id, std::uint16_t commandBase,
                      std::uint16_t controlPort) {
    char name[kChannelNameBytes + 8];
    std::snprintf(name, sizeof name, "PnP %.*s 0x%03X", static_cast<int>(CutTo(device, 12).size()), device.data(),
                  static_cast<unsigned>(commandBase));
    char source[kChannelSourceBytes + 8];
    // At most 12 + 1 + 8 = 21 characters, so a long device text cannot push the id out of the
    // source.
    std::snprintf(source, sizeof source, "%.*s %.*s", static_cast<int>(CutTo(device, 12).size()), device.data(),
                  static_cast<int>(CutTo(id, 8).size()), id.data());
    IdeChannel channel{ChannelKind::IsaPnp, commandBase, controlPort, false, {}, {}};
    channel.name.Assign(name);
    channel.source.Assign(source);
    return channel;
}

IdeChannel NamedChannel(std::uint16_t commandBase, std::uint16_t controlPort) {
    char name[kChannelNameBytes];
    std::snprintf(name, sizeof name, "0x%03X", static_cast<unsigned>(commandBase));
    IdeChannel channel{ChannelKind::UserNamed, commandBase, controlPort, false, {}, {}};
    channel.name.Assign(name);
    return channel;
}

}  // namespace ide
