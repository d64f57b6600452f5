#include "trace/trace_header.h"

#include <algorithm>
#include <array>

#include "trace/trace_format.h"

namespace trace {

namespace {

// The optional texts of the PC's identity, in the order the format keeps.
constexpr std::array<std::optional<std::string> platform::PcFacts::*, 6> kPcTexts = {
    &platform::PcFacts::vendor, &platform::PcFacts::product, &platform::PcFacts::board,
    &platform::PcFacts::firmware, &platform::PcFacts::kernel, &platform::PcFacts::scenario};

void WriteChannels(const ide::ChannelList& channels, ByteSink& out) {
    out.Number(channels.Count() - 2);
    for (std::size_t i = 2; i < channels.Count(); ++i) {
        const ide::IdeChannel& channel = channels[i];
        out.Byte(static_cast<std::uint8_t>(channel.kind));
        out.Word(channel.commandBase);
        out.Word(channel.controlPort);
        out.Byte(channel.setNien ? 1 : 0);
        out.Text(channel.name.View());
        out.Text(channel.source.View());
    }
    out.Number(channels.LeftOut());
}

// Only what a run can have found: channels other than the legacy pair,
// their command block within the port space, at most as many as the list
// holds, and a count of those left out that a run could have seen.
bool ReadChannels(ByteSource& source, ide::ChannelList& channels) {
    constexpr std::uint8_t kLastKind = static_cast<std::uint8_t>(ide::ChannelKind::UserNamed);
    constexpr std::uint64_t kMaxLeftOut = 256;
    channels = ide::ChannelList{};
    const std::uint64_t count = source.Number();
    if (count > ide::kMaxChannels - 2) return false;
    for (std::uint64_t i = 0; i < count && !source.Failed(); ++i) {
        ide::IdeChannel channel;
        const std::uint8_t kind = source.Byte();
        if (kind == 0 || kind > kLastKind) return false;
        channel.kind = static_cast<ide::ChannelKind>(kind);
        channel.commandBase = source.Word();
        channel.controlPort = source.Word();
        if (channel.commandBase > 0xFFFF - (ide::kCommandBlockPorts - 1)) return false;
        channel.setNien = source.Flag();
        channel.name.Assign(source.Text(ide::kChannelNameBytes));
        channel.source.Assign(source.Text(ide::kChannelSourceBytes));
        channels.Add(channel);
    }
    const std::uint64_t leftOut = source.Number();
    // Channels are left out only once the list is full.
    if (leftOut > kMaxLeftOut || (leftOut > 0 && channels.Count() != ide::kMaxChannels)) return false;
    for (std::uint64_t i = 0; i < leftOut; ++i) channels.Add({});
    return !source.Failed();
}

}  // namespace

void WriteHeader(const TraceHeader& header, ByteSink& out) {
    for (char c : kMagic) out.Byte(static_cast<std::uint8_t>(c));
    const bool legacyOnly = header.channels.LegacyOnly() && header.channels.LeftOut() == 0;
    out.Byte(legacyOnly ? kFormatVersion : kChannelsFormatVersion);
    out.Text(header.programVersion);
    out.Number(header.args.size());
    for (const std::string& word : header.args) out.Text(word);
    out.Byte(header.pc.simulated ? 1 : 0);
    for (const auto member : kPcTexts) {
        const std::optional<std::string>& text = header.pc.*member;
        out.Byte(text ? 1 : 0);
        if (text) out.Text(*text);
    }
    out.Text(header.runId);
    out.Byte(header.image ? 1 : 0);
    if (header.image) {
        out.Text(header.image->sizeText);
        out.Block(header.image->bytes);
    }
    if (!legacyOnly) WriteChannels(header.channels, out);
}

HeaderRead ReadHeader(ByteSource& source, TraceHeader& header) {
    for (char c : kMagic) {
        if (source.Byte() != static_cast<std::uint8_t>(c)) return HeaderRead::NotATrace;
    }
    header.formatVersion = source.Byte();
    if (source.Failed()) return HeaderRead::Damaged;
    if (header.formatVersion != kFormatVersion && header.formatVersion != kChannelsFormatVersion) {
        return HeaderRead::UnknownVersion;
    }
    header.programVersion = source.Text(kMaxTextBytes);
    const std::uint64_t words = source.Number();
    if (words > kMaxWords) return HeaderRead::Damaged;
    header.args.clear();
    for (std::uint64_t i = 0; i < words && !source.Failed(); ++i) header.args.push_back(source.Text(kMaxTextBytes));
    header.pc.simulated = source.Flag();
    for (const auto member : kPcTexts) {
        std::optional<std::string>& text = header.pc.*member;
        text.reset();
        if (source.Flag()) text = source.Text(kMaxTextBytes);
    }
    header.runId = source.Text(kMaxTextBytes);
    header.image.reset();
    if (source.Flag()) {
        CarriedImage image;
        image.sizeText = source.Text(kMaxTextBytes);
        const std::span<const std::uint8_t> bytes = source.Bytes(kMaxBlockBytes);
        image.bytes.assign(bytes.begin(), bytes.end());
        header.image = std::move(image);
    }
    header.channels = ide::ChannelList{};
    if (header.formatVersion == kChannelsFormatVersion && !ReadChannels(source, header.channels)) {
        return HeaderRead::Damaged;
    }
    // The program's name comes first on every command line the core takes.
    if (source.Failed() || header.args.empty()) return HeaderRead::Damaged;
    return HeaderRead::Done;
}

}  // namespace trace
