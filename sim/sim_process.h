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
    void WriteStderr(std::string_view text) override { stderr_.append(text); }
    void AddClosingNote(std::string_view text) override { closingNotes_.append(text); }
    [[noreturn]] void Exit(int status) override { throw ProcessExit{status}; }
    bool StopRequested() override { return stopRequested_ && !held_; }
    void HoldStopRequests() override { held_ = true; }
    bool StopRequestHeld() override { return stopRequested_ && held_; }

    const std::string& Stdout() const { return stdout_; }
    const std::string& Stderr() const { return stderr_; }
    const std::string& ClosingNotes() const { return closingNotes_; }
    // What Ctrl-C does to the real process.
    void RequestStop() { stopRequested_ = true; }
    bool StopHeld() const { return held_; }

private:
    std::string stdout_;
    std::string stderr_;
    std::string closingNotes_;
    bool stopRequested_ = false;
    bool held_ = false;
};

}  // namespace sim
