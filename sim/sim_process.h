#pragma once
#include <string>
#include <string_view>

#include "platform/process.h"

namespace sim {

// Thrown by SimProcess::Exit: in a test the "process" is the test's call
// of the entry, which unwinds to the test with the status.
struct ProcessExit {
    int status;
};

class SimProcess final : public platform::Process {
public:
    void WriteStdout(std::string_view text) override { stdout_.append(text); }
    [[noreturn]] void Exit(int status) override { throw ProcessExit{status}; }
    bool StopRequested() override { return stopRequested_ && !held_; }
    void HoldStopRequests() override { held_ = true; }

    const std::string& Stdout() const { return stdout_; }
    // What Ctrl-C does to the real process.
    void RequestStop() { stopRequested_ = true; }
    bool StopHeld() const { return held_; }

private:
    std::string stdout_;
    bool stopRequested_ = false;
    bool held_ = false;
};

}  // namespace sim
