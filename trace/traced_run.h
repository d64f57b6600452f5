#pragma once
#include <span>
#include <string_view>

#include "app/command_line.h"
#include "app/firmware_image.h"
#include "ide/ide_channel.h"
#include "platform/platform.h"

namespace trace {

// The program's run on a PC, through the recording seam when the command
// line asks for a trace and straight through the PC's platform otherwise.
int RunProgramTraced(platform::Platform& pc, const app::FirmwareImage& image, std::span<const std::string_view> args,
                     const app::Options& options, const ide::ChannelList& channels = ide::ChannelList{});

}  // namespace trace
