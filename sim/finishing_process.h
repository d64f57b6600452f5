#pragma once
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/process.h"

namespace sim {

// The process, with one step run on its way out from inside the program (a
// failure ends the process there, and the run's outputs must still be
// written).
class FinishingProcess final : public platform::Process {
public:
    FinishingProcess(platform::Process& process, std::function<void()> finish)
        : process_(process), finish_(std::move(finish)) {}

    void WriteStdout(std::string_view text) override { process_.WriteStdout(text); }
    void WriteStderr(std::string_view text) override { process_.WriteStderr(text); }
    void AddClosingNote(std::string_view text) override { process_.AddClosingNote(text); }
    [[noreturn]] void Exit(int status) override {
        finish_();
        process_.Exit(status);
        std::abort();  // the compiler cannot see that a virtual Exit never returns
    }
    bool StopRequested() override { return process_.StopRequested(); }
    void HoldStopRequests() override { process_.HoldStopRequests(); }
    bool StopRequestHeld() override { return process_.StopRequestHeld(); }

private:
    platform::Process& process_;
    std::function<void()> finish_;
};

}  // namespace sim
