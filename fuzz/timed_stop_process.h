#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "sim/machine.h"
#include "sim/sim_process.h"

namespace fuzz {

// The process of a fuzzed run: its exit unwinds to the fuzz target as
// sim::ProcessExit, and the user asks it to stop (Ctrl-C) once the machine's
// time reaches stopAtNs (0: never).
class TimedStopProcess final : public platform::Process {
public:
    TimedStopProcess(const sim::Machine& machine, std::uint64_t stopAtNs) : machine_(machine), stopAtNs_(stopAtNs) {}

    void WriteStdout(std::string_view text) override { stdout_.append(text); }
    [[noreturn]] void Exit(int status) override { throw sim::ProcessExit{status}; }
    bool StopRequested() override { return stopAtNs_ != 0 && machine_.NowNs() >= stopAtNs_ && !held_; }
    void HoldStopRequests() override { held_ = true; }

    const std::string& Stdout() const { return stdout_; }

private:
    const sim::Machine& machine_;
    std::uint64_t stopAtNs_;
    std::string stdout_;
    bool held_ = false;
};

}  // namespace fuzz
