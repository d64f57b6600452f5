#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "platform/file_store.h"

namespace app {

// A file that a run reads or writes, with the option that names it.
struct RunFile {
    std::string_view option;
    std::string_view path;
};

// The files of a run with these options, each named once.
std::vector<RunFile> RunFiles(const Options& options);

// No two of a run's files may be one file, whatever the paths: the records
// would grow the firmware the next run writes, or a picture would cut the
// log short. Empty when they are all apart; otherwise the refusal, for the
// user. Paths whose file and folder cannot be found are compared as text:
// the checks of each file tell the rest.
std::string SameFileRefusal(platform::FileStore& files, std::span<const RunFile> runFiles);

}  // namespace app
