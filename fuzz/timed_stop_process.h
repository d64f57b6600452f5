#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "sim/machine.h"
#include "sim/sim_process.h"

namespace fuzz {

// The process of a fuzzed run: its exit unwinds to the fuzz target as
// sim::ProcessExit, and the user asks it to stop (Ctrl-C) once the machine's
// time reaches stopAtNs (0: never). A real process ends at its exit with no
// destructor run, so what must hold then is looked at before the unwinding.
class TimedStopProcess final : public platform::Process {
public:
    TimedStopProcess(const sim::Machine& machine, std::uint64_t stopAtNs) : machine_(machine), stopAtNs_(stopAtNs) {}

    void WriteStdout(std::string_view text) override { stdout_.append(text); }
    void WriteStderr(std::string_view text) override { stderr_.append(text); }
    void AddClosingNote(std::string_view) override {}
    [[noreturn]] void Exit(int status) override {
        if (atExit_) atExit_(status);
        throw sim::ProcessExit{status};
    }
    bool StopRequested() override { return stopAtNs_ != 0 && machine_.NowNs() >= stopAtNs_ && !held_; }
    void HoldStopRequests() override { held_ = true; }
    bool StopRequestHeld() override { return stopAtNs_ != 0 && machine_.NowNs() >= stopAtNs_ && held_; }

    const std::string& Stdout() const { return stdout_; }
    const std::string& Stderr() const { return stderr_; }
    void AtExit(std::function<void(int)> check) { atExit_ = std::move(check); }

private:
    const sim::Machine& machine_;
    std::uint64_t stopAtNs_;
    std::string stdout_;
    std::string stderr_;
    bool held_ = false;
    std::function<void(int)> atExit_;
};

}  // namespace fuzz
