#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The simulated PC's own words on the command line of its 73KV: all begin
// with --sim-. Every other word is the program's and is passed on as it is.
struct SimOptions {
    bool fast = false;       // as fast as the host can, not paced to real time
    bool help = false;
    std::string scenario;    // empty: the default PC, keys from the terminal
    std::string screenshot;  // empty: no picture of the screen
    std::string replay;      // a trace to run the program against, in place of the PC
    std::string textTrace;   // with replay: every port access to this file as text
    std::vector<std::string_view> programArgs;  // word 0, the program's path, first
};

struct SimOptionsParse {
    std::optional<SimOptions> options;
    std::string error;  // when there are no options
};

SimOptionsParse ParseSimOptions(std::span<char* const> words);

// What the options are, for --sim-help and after a refused word.
std::string SimUsage(std::string_view program);

// Exit statuses of the simulated PC itself, apart from the program's.
inline constexpr int kExitUsage = 64;        // a --sim- word that is not an option, or lacks its value
inline constexpr int kExitScenario = 65;     // the scenario file or the trace cannot be read or is wrong
inline constexpr int kExitOutputFile = 73;   // a file to write after the run cannot be created

}  // namespace sim
