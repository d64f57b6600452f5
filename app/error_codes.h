#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace app {

// Why an upgrade failed. Every code keeps its number and message, raised or
// not, so that each raised code has its own exit status: 255 - code.
enum ErrorCode : std::int16_t {
    kErrorInitIdePortReboot = 0,
    kErrorInitIdePortCheck = 1,
    kErrorOpenOutputFile = 2,
    kErrorOpenInputFile = 3,
    kErrorWriteOutputFile = 4,
    kErrorReadInputFile = 5,
    kErrorInputFormat = 6,
    kErrorReadFlash = 7,
    kErrorWriteFlash = 8,
    kErrorEraseFlash = 9,
    kErrorVerifyFlash = 10,
    kErrorAllocateMemory = 11,
    kErrorIdentifyFlash = 12,
    kErrorNoImage = 13,
    kErrorAbortByUser = 14,
    kErrorSelection = 15,
};

inline constexpr std::array<std::string_view, 16> kErrorMessages = {
    "fail to initial IDE port, please reboot PC!",
    "fail to initial IDE port, check the IDE port!",
    "fail to open output file!",
    "fail to open input file!",
    "fail to write output file!",
    "fail to read input file!",
    "input file format mismatched!",
    "fail to read flash!",
    "fail to write flash!",
    "fail to erase flash!",
    "verify flash failed!",
    "fail to allocate memory!",
    "fail to identify the flash type!",
    "fail to upgrade memory buffer!",
    "Abort by user!",
    "Error Selection",
};

// The status is -(code + 1); a caller sees its low eight bits.
constexpr int ExitStatusFor(ErrorCode code) { return (-(code + 1)) & 0xFF; }
static_assert(ExitStatusFor(kErrorNoImage) == 242 && ExitStatusFor(kErrorSelection) == 240);

}  // namespace app
