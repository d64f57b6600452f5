#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ide/ide_channel.h"
#include "platform/pc_identity.h"
#include "trace/event_bytes.h"

namespace trace {

// The image a run carried, as the program held it.
struct CarriedImage {
    std::string sizeText;
    std::vector<std::uint8_t> bytes;
};

// What a trace tells first: which program, on which PC, with which words.
struct TraceHeader {
    std::uint8_t formatVersion = 0;
    std::string programVersion;
    std::vector<std::string> args;
    platform::PcFacts pc;
    std::string runId;
    std::optional<CarriedImage> image;  // none: the run read its image from a file
    ide::ChannelList channels;          // the run's IDE channels
};

// In the format's first version when the run had the legacy pair alone.
void WriteHeader(const TraceHeader& header, ByteSink& out);

enum class HeaderRead : std::uint8_t { Done, NotATrace, UnknownVersion, Damaged };
// Reads a header from the start of the contents; Done leaves source after it.
HeaderRead ReadHeader(ByteSource& source, TraceHeader& header);

}  // namespace trace
