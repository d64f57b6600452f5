#pragma once
#include <cstdio>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "sim/pc.h"
#include "timing/tick_countdown.h"

namespace test {

struct ProgramRun {
    int status;
    bool exitedFromInside;  // through the process's Exit, as a failure does
};

// Runs the whole program on a simulated PC, as its process would, on the
// IDE channels given.
inline ProgramRun RunProgramOn(platform::Platform& platform, const app::FirmwareImage& image,
                               std::vector<std::string> words, const ide::ChannelList& channels = {}) {
    timing::TickCountdown = 0;
    std::vector<std::string_view> args(words.begin(), words.end());
    try {
        return {app::RunProgram(platform, image, args, channels), false};
    } catch (const sim::ProcessExit& exit) {
        return {exit.status, true};
    }
}
inline ProgramRun RunProgramOn(sim::Pc& pc, const app::FirmwareImage& image, std::vector<std::string> words) {
    return RunProgramOn(pc.platform, image, std::move(words), pc.Discover().channels);
}

// A deterministic image of the given length, carried with its size text.
class TestImage {
public:
    explicit TestImage(std::size_t length, std::uint8_t seed = 1) : bytes_(length), sizeText_(std::to_string(length)) {
        std::uint32_t state = 0x9E3779B9u * seed;
        for (auto& byte : bytes_) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
    }
    TestImage(std::string sizeText, std::size_t length) : bytes_(length, 0x5A), sizeText_(std::move(sizeText)) {}

    app::FirmwareImage Image() const { return {sizeText_.c_str(), bytes_}; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::string sizeText_;
};

// The checksum line of a run that wrote these bytes: their sum, modulo
// 65536 (the zero bytes that fill the last chunk add nothing).
inline std::string ChecksumLine(const std::vector<std::uint8_t>& bytes) {
    const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u) & 0xFFFF;
    char line[40];
    std::snprintf(line, sizeof line, "\nFirmware check sum : %04X", sum);
    return line;
}

}  // namespace test
