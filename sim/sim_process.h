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
    const std::string& Stdout() const { return stdout_; }

private:
    std::string stdout_;
};

}  // namespace sim
