#include "trace/trace_reader.h"

#include <sodium.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "trace/trace_format.h"

namespace trace {

namespace {

constexpr std::uint32_t kZstdMagic = 0xFD2FB528;

bool StartsWithFrameMagic(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return false;
    const std::uint32_t magic = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
    return magic == kZstdMagic;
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

}  // namespace

TraceReadResult ReadTrace(std::span<const std::uint8_t> file) {
    if (file.size() > kMaxFileBytes) return Refused(TraceRead::Damaged, "it is larger than any trace (64 MiB)");
    if (!StartsWithFrameMagic(file)) return Refused(TraceRead::NotATrace, "it is not a trace");
    TraceContents trace;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::span<const std::uint8_t> rest = file.subspan(at);
        if (!StartsWithFrameMagic(rest)) return Refused(TraceRead::Damaged, "it is damaged after byte " + std::to_string(at));
        const std::size_t frameBytes = ZSTD_findFrameCompressedSize(rest.data(), rest.size());
        if (ZSTD_isError(frameBytes)) {
            // A frame begun and not ended: the writing was cut off there.
            if (ZSTD_getErrorCode(frameBytes) == ZSTD_error_srcSize_wrong) {
                trace.cutOff = true;
                break;
            }
            return Refused(TraceRead::Damaged, "it is damaged after byte " + std::to_string(at));
        }
        const unsigned long long size = ZSTD_getFrameContentSize(rest.data(), frameBytes);
        if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR ||
            size > kMaxContentBytes - trace.contents.size()) {
            return Refused(TraceRead::Damaged, "it is damaged after byte " + std::to_string(at));
        }
        const std::size_t start = trace.contents.size();
        trace.contents.resize(start + size);
        const std::size_t got = ZSTD_decompress(trace.contents.data() + start, size, rest.data(), frameBytes);
        if (ZSTD_isError(got) || got != size) {
            return Refused(TraceRead::Damaged, "it is damaged after byte " + std::to_string(at));
        }
        at += frameBytes;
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
        case HeaderRead::Damaged:
            return Refused(TraceRead::Damaged, trace.cutOff && at == 0 ? "it was cut off before its first frame ended"
                                                                       : "its header is damaged");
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
