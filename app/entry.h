#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/firmware_image.h"
#include "ide/ide_channel.h"
#include "platform/platform.h"

namespace app {

// Exit statuses of the runs that do not fail (a failure's status comes
// from its error code).
inline constexpr int kExitPass = 0;
inline constexpr int kExitFileName = 1;
inline constexpr int kExitQuietStop = 2;

inline constexpr float kProgramVersion = 1.30f;

// What a program under another name writes, to the standard output, before
// and instead of anything else.
inline constexpr std::string_view kFileNameError = "\nError FileName!!!\n";

// True when the base name of the program's path is 73KV in any letter case,
// whatever its directory and extension.
bool ProgramNameAccepted(std::string_view path);

void ShowTitle(platform::Console& console);

// What the command line asks for before anything of the PC is touched: the
// name check first, then the options. Either the run, with its options, or
// an answer that needs no PC (help, version, the history of a log read from
// files, a refused command line, the wrong name): its texts, and the status
// the program ends with.
struct Preflight {
    std::optional<int> exitStatus;  // set: the program ends here
    std::string stdoutText;
    std::string stderrText;
    Options options;
};
Preflight CheckCommandLine(const FirmwareImage& image, std::span<const std::string_view> args,
                           platform::FileStore& files);

// The whole program: command line, title, upgrade, elapsed time and PASS,
// on the IDE channels the PC was found to have (the legacy pair first).
// Returns the exit status of a run that does not fail; a failure ends the
// process from inside.
int RunProgram(platform::Platform& platform, const FirmwareImage& image, std::span<const std::string_view> args,
               const ide::ChannelList& channels = ide::ChannelList{});

}  // namespace app
