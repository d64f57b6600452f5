#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "sim/scenario.h"

namespace sim {

// Reads a scenario file (TOML), a regular file. A file it names for a
// chip's contents is taken from the scenario's own folder or one below it,
// never through a link; the files it writes after the run are named
// relative to the current directory and may not leave it.
ScenarioRead ReadScenarioFile(const std::filesystem::path& path);

// The same from text: fileName names it in errors, folder is where the
// files it names are taken from.
ScenarioRead ReadScenario(std::string_view text, const std::string& fileName, const std::filesystem::path& folder);

}  // namespace sim
