#include "trace/trace_reader.h"

#define ZSTD_STATIC_LINKING_ONLY  // the frame header's fields: the block size bound
#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "trace/trace_format.h"

namespace trace {

namespace {

constexpr std::array<std::uint8_t, 4> kFrameMagic = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::size_t kBlockHeaderBytes = 3;
constexpr std::size_t kChecksumBytes = 4;
enum BlockType : std::uint8_t { kRawBlock, kRleBlock, kCompressedBlock, kReservedBlock };

// What a trace sent on through a packer looks like: told apart so that the
// technician's file is unpacked, not taken for damaged.
constexpr struct {
    std::string_view magic;
    std::string_view what;
    std::string_view unpack;
} kWrappings[] = {
    {"\x1F\x8B", "gzip", "gunzip"},
    {std::string_view("\xFD" "7zXZ\0", 6), "xz", "unxz"},
    {"PK\x03\x04", "zip", "unzip"},
    {"BZh", "bzip2", "bunzip2"},
};

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(), [](char m, std::uint8_t b) {
               return static_cast<std::uint8_t>(m) == b;
           });
}

bool StartsWithFrameMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kFrameMagic.size() && std::equal(kFrameMagic.begin(), kFrameMagic.end(), bytes.begin());
}

// The first bytes of a frame's magic and nothing after: a cut there.
bool IsMagicCut(std::span<const std::uint8_t> bytes) {
    return bytes.size() < kFrameMagic.size() && std::equal(bytes.begin(), bytes.end(), kFrameMagic.begin());
}

std::string Sha256(std::span<const std::uint8_t> bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

TraceReadResult Refused(TraceRead outcome, std::string error) {
    TraceReadResult result;
    result.outcome = outcome;
    result.error = std::move(error);
    return result;
}

std::string DamagedAfter(std::size_t at) { return "it is damaged after byte " + std::to_string(at); }

// One frame as its headers give it, before anything is expanded.
struct FrameExtent {
    enum class Kind : std::uint8_t { Whole, CutOff, Damaged, NoChecksum } kind = Kind::Damaged;
    std::size_t bytes = 0;        // the whole frame's, checksum included
    std::uint64_t mostContent = 0;  // the most its contents can come to
};

// Walks a frame's block headers: a frame cut off runs past the end of the
// file with every header one the format allows; any other fault is damage,
// wherever it is. A block never expands to more than the frame's block
// size, which bounds what a frame without its content size holds.
FrameExtent MeasureFrame(std::span<const std::uint8_t> rest) {
    using Kind = FrameExtent::Kind;
    ZSTD_frameHeader header{};
    const std::size_t more = ZSTD_getFrameHeader(&header, rest.data(), rest.size());
    if (ZSTD_isError(more)) return {Kind::Damaged};
    if (more != 0) return {Kind::CutOff};
    if (header.frameType != ZSTD_frame || header.dictID != 0) return {Kind::Damaged};
    // Without the checksum a changed byte in it would be replayed unnoticed.
    if (!header.checksumFlag) return {Kind::NoChecksum};
    std::size_t at = header.headerSize;
    std::uint64_t most = 0;
    for (bool last = false; !last;) {
        if (rest.size() - at < kBlockHeaderBytes) return {Kind::CutOff};
        const std::uint32_t word = rest[at] | rest[at + 1] << 8 | std::uint32_t{rest[at + 2]} << 16;
        last = (word & 1) != 0;
        const auto type = static_cast<BlockType>(word >> 1 & 3);
        const std::uint32_t size = word >> 3;
        if (type == kReservedBlock || size > header.blockSizeMax) return {Kind::Damaged};
        const std::size_t payload = type == kRleBlock ? 1 : size;
        at += kBlockHeaderBytes;
        if (rest.size() - at < payload) return {Kind::CutOff};
        at += payload;
        most += type == kCompressedBlock ? header.blockSizeMax : size;
    }
    if (rest.size() - at < kChecksumBytes) return {Kind::CutOff};
    at += kChecksumBytes;
    if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN) {
        if (header.frameContentSize > most) return {Kind::Damaged};
        most = header.frameContentSize;
    }
    return {Kind::Whole, at, most};
}

struct WholeFrame {
    std::size_t at;
    std::size_t bytes;
    std::uint64_t mostContent;
};

// The contents of the whole frames, in one block of the size they need: a
// file of a few KB that expands to the bound takes the bound, not twice it.
std::optional<std::size_t> Expand(std::span<const std::uint8_t> file, std::span<const WholeFrame> frames,
                                  std::uint64_t total, std::vector<std::uint8_t>& contents) {
    contents.reserve(static_cast<std::size_t>(total));
    for (const WholeFrame& frame : frames) {
        const std::size_t start = contents.size();
        contents.resize(start + static_cast<std::size_t>(frame.mostContent));
        const std::size_t got = ZSTD_decompress(contents.data() + start, static_cast<std::size_t>(frame.mostContent),
                                                file.data() + frame.at, frame.bytes);
        if (ZSTD_isError(got)) return frame.at;
        contents.resize(start + got);
    }
    return std::nullopt;
}

}  // namespace

TraceReadResult ReadTrace(std::span<const std::uint8_t> file) {
    if (file.size() > kMaxFileBytes) return Refused(TraceRead::Damaged, "it is larger than any trace (64 MiB)");
    // A run killed in its first moments leaves the file empty.
    if (IsMagicCut(file)) return Refused(TraceRead::CutOff, "it was cut off before its first frame was written");
    for (const auto& wrapping : kWrappings) {
        if (StartsWith(file, wrapping.magic)) {
            return Refused(TraceRead::NotATrace, "it is a " + std::string(wrapping.what) + " file, not a trace: unpack it (" +
                                                     std::string(wrapping.unpack) + ") and replay what it holds");
        }
    }
    if (!StartsWithFrameMagic(file)) return Refused(TraceRead::NotATrace, "it is not a trace");
    // Every frame measured before any is expanded.
    TraceContents trace;
    std::vector<WholeFrame> frames;
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (at < file.size() && !trace.cutOff) {
        const std::span<const std::uint8_t> rest = file.subspan(at);
        if (IsMagicCut(rest)) {
            trace.cutOff = true;
            break;
        }
        if (!StartsWithFrameMagic(rest)) return Refused(TraceRead::Damaged, DamagedAfter(at));
        const FrameExtent extent = MeasureFrame(rest);
        switch (extent.kind) {
            case FrameExtent::Kind::Whole: break;
            case FrameExtent::Kind::CutOff: trace.cutOff = true; continue;
            case FrameExtent::Kind::Damaged: return Refused(TraceRead::Damaged, DamagedAfter(at));
            case FrameExtent::Kind::NoChecksum:
                return Refused(TraceRead::Damaged, "its frame at byte " + std::to_string(at) +
                                                       " carries no checksum of its contents, so damage would go unseen");
        }
        if (extent.mostContent > kMaxContentBytes - total) {
            return Refused(TraceRead::Damaged, "it expands to more than any trace holds (512 MiB)");
        }
        total += extent.mostContent;
        frames.push_back({at, extent.bytes, extent.mostContent});
        at += extent.bytes;
    }
    if (frames.empty()) return Refused(TraceRead::CutOff, "it was cut off before its first frame ended");
    if (const std::optional<std::size_t> damaged = Expand(file, frames, total, trace.contents)) {
        return Refused(TraceRead::Damaged, DamagedAfter(*damaged));
    }
    ByteSource source(trace.contents);
    switch (ReadHeader(source, trace.header)) {
        case HeaderRead::Done: break;
        case HeaderRead::NotATrace: return Refused(TraceRead::NotATrace, "it is not a trace");
        case HeaderRead::UnknownVersion:
            return Refused(TraceRead::UnknownVersion, "its format is version " +
                                                          std::to_string(trace.header.formatVersion) +
                                                          "; this program reads versions " +
                                                          std::to_string(kFormatVersion) + " and " +
                                                          std::to_string(kChannelsFormatVersion));
        case HeaderRead::Damaged: return Refused(TraceRead::Damaged, "its header is damaged");
    }
    trace.eventsStart = source.Position();
    trace.fileBytes = file.size();
    trace.sha256 = Sha256(file);
    TraceReadResult result;
    result.outcome = TraceRead::Done;
    result.trace = std::move(trace);
    return result;
}

}  // namespace trace
