#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzed_keyboard.h"
#include "fuzz/run_monitor.h"
#include "fuzz/world_spec.h"
#include "sim/pc_setup.h"

namespace fuzz {

// The run a spec describes, in the simulated PC's terms.
struct World {
    std::vector<std::uint8_t> imageBytes;
    std::string sizeText;
    std::vector<std::string> words;  // the command line, word 0 the program's path
    std::vector<FuzzKey> keys;
    std::uint64_t maxNs = 0;
    std::uint64_t stopAtNs = 0;  // when the user asks the process to stop; 0: never
    int failAllocation = 0;
};

World WorldFor(const WorldSpec& spec);
// The devices that the world's description gives; the target drives' chips
// report to the monitor.
sim::PcSetup SetupFor(const WorldSpec& spec, RunMonitor& monitor);

}  // namespace fuzz
