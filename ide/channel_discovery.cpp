/*
 * Builds the list of IDE channels and the texts that tell the user which were held, refused or out
 * of reach. Discovery starts from the legacy pair, adds PCI and Plug and Play channels that
 * overlap nothing listed so far, and takes the user's named channels last, so that each is judged
 * against everything found before it. The two message methods only read the findings and the list
 * that discovery leaves behind.
 */
#include "ide/channel_discovery.h"

#include <algorithm>

#include "ide/channel_overlap.h"
#include "ide/pci_ide_channels.h"
#include "ide/pnp_ide_channels.h"
#include "platform/printable_text.h"
#include "platform/text_wrap.h"

namespace ide {
namespace {

using platform::Printable;

bool OverlapsAny(const IdeChannel& channel, const ChannelList& list) {
    return std::any_of(list.begin(), list.end(), [&](const IdeChannel& c) { return Overlaps(channel, c); });
}

std::string NamedChannelHeld(const IdeChannel& channel, const PortHolder& holder) {
    std::string text = "73KV: --channel " + std::string(channel.name.View()) + " is refused: its " +
                       PortsText(channel) + " are not all free: " + Printable(holder.driver) + " holds one";
    // A holder without a device, such as the one made up below for an overlap with a listed
    // channel, gets no parentheses.
    if (!holder.device.empty()) text += " (" + Printable(DeviceText(holder)) + ")";
    return platform::WrapToColumns(
        text + ". 73KV touches no port another device holds; nothing was touched. Name the channel's "
               "own ports, as the card's jumpers or set-up program set them.\n");
}

}  // namespace

DiscoveredChannels DiscoverChannels(platform::SystemFiles& files, const PortClaims& claims,
                                    std::span<const IdeChannel> named) {
    DiscoveredChannels found;
    ChannelFindings& findings = found.findings;
    // The list already starts with the legacy pair at indexes 0 and 1. A held one stays in the
    // list and is only flagged, so the indexes keep their meaning and later channels are still
    // compared with it.
    for (std::size_t i = 0; i < 2; ++i) {
        if (auto holder = claims.HolderOf(found.channels[i])) {
            found.legacyHeld[i] = true;
            findings.held.push_back({found.channels[i], *holder});
        }
    }
    FindPciChannels(ReadPciFunctions(files), claims, findings);
    FindPnpChannels(files, claims, findings);
    // A channel at a legacy address is told of as the legacy pair's.
    std::erase_if(findings.held, [&](const HeldChannel& held) {
        // The legacy entries added above are kept by the kind test; without it they would overlap
        // themselves and be dropped.
        return held.channel.kind != ChannelKind::Legacy &&
               (Overlaps(held.channel, kLegacyPrimary) || Overlaps(held.channel, kLegacySecondary));
    });
    // A native channel at a legacy address is the legacy pair already, and a
    // PnP device may describe a PCI channel again: each is probed once.
    for (const IdeChannel& channel : findings.channels) {
        // Compares with the growing list, so two findings that overlap each other also leave just
        // the first.
        if (!OverlapsAny(channel, found.channels)) found.channels.Add(channel);
    }
    for (const IdeChannel& channel : named) {
        // Both ports must match to count as the same channel. One that shares only the command
        // base goes on to the checks below and can be refused.
        const auto same = std::find_if(found.channels.begin(), found.channels.end(), [&](const IdeChannel& c) {
            return c.commandBase == channel.commandBase && c.controlPort == channel.controlPort;
        });
        if (same != found.channels.end()) continue;  // found without being named
        // The first holder found is the one reported: a port claim, then a channel already listed,
        // then a held channel. The listed ones include names accepted earlier in this loop, so of
        // two overlapping names the second is refused.
        std::optional<PortHolder> holder = claims.HolderOf(channel);
        if (!holder && OverlapsAny(channel, found.channels)) holder = PortHolder{"a channel 73KV found", ""};
        for (const HeldChannel& held : findings.held) {
            if (!holder && Overlaps(channel, held.channel)) holder = held.holder;
        }
        if (holder) {
            // Refusals are appended and the loop goes on, so one run reports every refused name.
            found.namedChannelRefusal += NamedChannelHeld(channel, *holder);
            continue;
        }
        found.channels.Add(channel);
    }
    return found;
}

std::string DiscoveredChannels::Notice() const {
    std::string notice = HeldChannelNotice(findings.held);
    for (const std::string& line : findings.notTaken) {
        notice += platform::WrapToColumns("73KV: " + Printable(line) + "\n");
    }
    // Channels that did not fit are counted rather than silently lost, so the user learns that the
    // drive may sit on one that is not probed.
    if (channels.LeftOut() != 0) {
        notice += platform::WrapToColumns("73KV: " + std::to_string(channels.LeftOut()) +
                                          " more IDE channels were found than the list's " +
                                          std::to_string(kMaxChannels) + " (16 positions) takes: they are " +
                                          "left out. Take out the cards that do not hold the drive.\n");
    }
    return notice;
}

std::string DiscoveredChannels::UnreachableDriveAdvice() const {
    // Empty when discovery met no controller it had to pass over, since the advice would then have
    // nothing to list.
    if (findings.elsewhere.empty() && findings.notTaken.empty()) return {};
    std::string advice = "73KV found no CD-ROM drive on an IDE channel it can drive. This PC has:\n";
    for (const std::string& what : findings.elsewhere) advice += "  " + Printable(what) + "\n";
    if (!findings.notTaken.empty()) advice += "  a PCI or PnP IDE controller that 73KV does not take (its own line says why)\n";
    advice +=
        "73KV drives the drive's registers one by one, which only a plain IDE channel lets it do. What you can "
        "do:\n"
        "  - set the SATA mode to IDE (or legacy, compatible) in the PC's firmware\n"
        "    setup, and run 73KV again;\n"
        "  - or put the drive on the board's own IDE port, or on a PCI IDE card that\n"
        "    73KV takes.\n"
        "A drive behind a SATA or USB adapter cannot be flashed: an adapter passes whole commands, not the "
        "flash mode's register writes.\n";
    return platform::WrapToColumns(advice);
}

}  // namespace ide
