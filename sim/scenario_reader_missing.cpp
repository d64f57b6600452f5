// The scenario reader of a build without toml++: every scenario is refused
// with what to install.
#include "sim/scenario_reader.h"

namespace sim {

namespace {
constexpr const char* kNoReader =
    "this 73KV was built without toml++ and reads no scenario files; install it "
    "(sudo apt-get install libtomlplusplus-dev) and build again";
}

ScenarioRead ReadScenarioFile(const std::filesystem::path& path) { return {{}, {path.string(), 0, {}, kNoReader}}; }

ScenarioRead ReadScenario(std::string_view, const std::string& fileName, const std::filesystem::path&) {
    return {{}, {fileName, 0, {}, kNoReader}};
}

}  // namespace sim
