#pragma once
#include <span>
#include <string_view>

#include "app/firmware_image.h"
#include "platform/platform.h"

namespace app {

// Exit statuses of the runs that do not fail (a failure's status comes
// from its error code).
inline constexpr int kExitPass = 0;
inline constexpr int kExitFileName = 1;
inline constexpr int kExitQuietStop = 2;

// What a program under another name writes, to the standard output, before
// and instead of anything else.
inline constexpr std::string_view kFileNameError = "\nError FileName!!!\n";

// True when the base name of the program's path is 73KV in any letter case,
// whatever its directory and extension.
bool ProgramNameAccepted(std::string_view path);

void ShowTitle(platform::Console& console);

// The whole program: name check, title, upgrade, elapsed time and PASS.
// Returns the exit status of a run that does not fail; a failure ends the
// process from inside.
int RunProgram(platform::Platform& platform, const FirmwareImage& image, std::span<const std::string_view> args);

}  // namespace app
