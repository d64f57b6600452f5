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

}  // namespace

void WriteHeader(const TraceHeader& header, ByteSink& out) {
    for (char c : kMagic) out.Byte(static_cast<std::uint8_t>(c));
    out.Byte(kFormatVersion);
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
}

HeaderRead ReadHeader(ByteSource& source, TraceHeader& header) {
    for (char c : kMagic) {
        if (source.Byte() != static_cast<std::uint8_t>(c)) return HeaderRead::NotATrace;
    }
    header.formatVersion = source.Byte();
    if (source.Failed()) return HeaderRead::Damaged;
    if (header.formatVersion != kFormatVersion) return HeaderRead::UnknownVersion;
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
    // The program's name comes first on every command line the core takes.
    if (source.Failed() || header.args.empty()) return HeaderRead::Damaged;
    return HeaderRead::Done;
}

}  // namespace trace
