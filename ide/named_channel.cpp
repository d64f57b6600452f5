/*
 * Reads the value of a --channel option and checks a channel against others for shared ports.
 * ParseNamedChannel turns the text into a channel or a message; NamedChannelClash then compares
 * such a channel with the legacy pair and with a list of named ones. Both report a problem as text
 * that repeats the option, and an empty text means there is none.
 */
#include "ide/named_channel.h"

#include <charconv>
#include <cstdio>

#include "ide/channel_overlap.h"

namespace ide {
namespace {

constexpr std::uint32_t kMaxPort = 0xFFFF;

std::optional<std::uint32_t> PortOf(std::string_view text) {
    // The prefix is required, so a bare "1e8" is refused; it is then removed because from_chars
    // does not accept it in base 16.
    if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
    text.remove_prefix(2);
    // Eight digits are more than any port: the bound is checked on the value.
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be digits: "0x3ee,1" stops at the comma and is refused, which also rules
    // out a third field.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Hex(std::uint32_t port) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%03X", port);
    return text;
}

}  // namespace

NamedChannelParse ParseNamedChannel(std::string_view text) {
    const std::string shown = "--channel " + std::string(text);
    const std::size_t comma = text.find(',');
    const std::optional<std::uint32_t> command = PortOf(text.substr(0, comma));
    // No comma reads as an empty control port, which PortOf refuses.
    const std::string_view controlText = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const std::optional<std::uint32_t> control = PortOf(controlText);
    if (!command || !control) {
        return {std::nullopt, shown + ": give the command block and the control port in hexadecimal, "
                                      "as in --channel 0x1e8,0x3ee"};
    }
    if (*command + kCommandBlockPorts - 1 > kMaxPort || *control > kMaxPort) {
        return {std::nullopt, shown + ": a port is above 0xFFFF"};
    }
    IdeChannel channel;
    channel.kind = ChannelKind::UserNamed;
    channel.commandBase = static_cast<std::uint16_t>(*command);
    channel.controlPort = static_cast<std::uint16_t>(*control);
    channel.name.Assign(Hex(*command));
    // Needs commandBase set above. With a base of 0x1E8, a control port of 0x1EF is refused and
    // 0x1F0 passes.
    if (InCommandBlock(*control, channel)) {
        return {std::nullopt, shown + ": the control port lies inside the command block " + Hex(*command) + "-" +
                                  Hex(*command + kCommandBlockPorts - 1)};
    }
    return {channel, {}};
}

// The list must not hold the channel itself, or it would clash with itself. Only the first clash
// found is reported, the legacy pair being looked at first.
std::string NamedChannelClash(const IdeChannel& channel, std::span<const IdeChannel> named) {
    const std::string shown = "--channel " + Hex(channel.commandBase) + "," + Hex(channel.controlPort);
    for (const IdeChannel& legacy : {kLegacyPrimary, kLegacySecondary}) {
        // One shared port is enough: a block at 0x1EC runs to 0x1F3 and so meets IDE #1 at 0x1F0,
        // and a control port of 0x376 alone clashes with IDE #2.
        if (Overlaps(channel, legacy)) {
            return shown + " shares ports with the legacy channel " + std::string(legacy.name.View()) + " (" +
                   Hex(legacy.commandBase) + "," + Hex(legacy.controlPort) + "), which 73KV always probes";
        }
    }
    for (const IdeChannel& other : named) {
        if (Overlaps(channel, other)) {
            return shown + " shares ports with --channel " + Hex(other.commandBase) + "," + Hex(other.controlPort);
        }
    }
    return {};
}

}  // namespace ide
