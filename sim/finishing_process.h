#pragma once
#include <functional>
#include <utility>

#include "platform/forwarding_process.h"

namespace sim {

// The process, with one step run on its way out from inside the program (a
// failure ends the process there, and the run's outputs must still be
// written).
class FinishingProcess final : public platform::ForwardingProcess {
public:
    FinishingProcess(platform::Process& process, std::function<void()> finish)
        : ForwardingProcess(process), finish_(std::move(finish)) {}

    [[noreturn]] void Exit(int status) override {
        finish_();
        ForwardingProcess::Exit(status);
    }

private:
    std::function<void()> finish_;
};

}  // namespace sim
