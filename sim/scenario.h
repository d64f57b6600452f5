#pragma once
#include <optional>
#include <string>

#include "ide/ide_port_table.h"
#include "platform/printable_text.h"
#include "sim/pc_setup.h"

namespace sim {

// A simulated PC as a scenario file describes it: the devices at the four
// positions with their chips and faults, the user's keys and the pacing (all
// in setup), and the files to write once the run is over.
struct Scenario {
    PcSetup setup;
    // The chip's contents of the drive at flashPosition, 128 KiB.
    std::string flashOutput;
    ide::IdePosition flashPosition = 0;
    // Every port access of the run, one line each, repeats folded.
    std::string traceOutput;
    // The service log the run appends its records to, as --log does, unless
    // the command line names one.
    std::string logOutput;
};

// Where a scenario is wrong: the file, the line (1 on), the key as a path
// from the top of the file ("device[1].chip.name"), and what is wrong.
struct ScenarioError {
    std::string file;
    int line = 0;
    std::string key;
    std::string message;

    // "file:line: key: message", leaving out what is not known; only
    // printable characters, as every part may come from the file.
    std::string Describe() const {
        std::string text = file;
        if (line > 0) text += ":" + std::to_string(line);
        text += ": ";
        if (!key.empty()) text += key + ": ";
        return platform::Printable(text + message);
    }
};

struct ScenarioRead {
    std::optional<Scenario> scenario;
    ScenarioError error;  // when there is no scenario
};

}  // namespace sim
