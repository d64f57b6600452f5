#pragma once
#include <cstdlib>
#include <string_view>

#include "platform/process.h"

namespace platform {

// A process that passes everything on to another: the base of one that
// changes a step or two on the way.
class ForwardingProcess : public Process {
public:
    explicit ForwardingProcess(Process& process) : process_(process) {}

    void WriteStdout(std::string_view text) override { process_.WriteStdout(text); }
    void WriteStderr(std::string_view text) override { process_.WriteStderr(text); }
    void AddClosingNote(std::string_view text) override { process_.AddClosingNote(text); }
    [[noreturn]] void Exit(int status) override {
        process_.Exit(status);
        std::abort();  // the compiler cannot see that a virtual Exit never returns
    }
    bool StopRequested() override { return process_.StopRequested(); }
    void HoldStopRequests() override { process_.HoldStopRequests(); }
    bool StopRequestHeld() override { return process_.StopRequestHeld(); }

private:
    Process& process_;
};

}  // namespace platform
