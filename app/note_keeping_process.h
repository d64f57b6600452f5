#pragma once
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace app {

// The process, keeping a copy of the closing notes for the service record.
class NoteKeepingProcess final : public platform::Process {
public:
    explicit NoteKeepingProcess(platform::Process& process) : process_(process) {}

    const std::string& Notes() const { return notes_; }

    void WriteStdout(std::string_view text) override { process_.WriteStdout(text); }
    void WriteStderr(std::string_view text) override { process_.WriteStderr(text); }
    void AddClosingNote(std::string_view text) override {
        notes_.append(text);
        process_.AddClosingNote(text);
    }
    [[noreturn]] void Exit(int status) override {
        process_.Exit(status);
        std::abort();  // the compiler cannot see that a virtual Exit never returns
    }
    bool StopRequested() override { return process_.StopRequested(); }
    void HoldStopRequests() override { process_.HoldStopRequests(); }
    bool StopRequestHeld() override { return process_.StopRequestHeld(); }

private:
    platform::Process& process_;
    std::string notes_;
};

}  // namespace app
