#pragma once
#include <signal.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace host {

// The process on a host. Ctrl-C, Ctrl-\, a hang-up and a termination request
// only raise a flag while it exists: the upgrade decides when it can stop,
// and once the flash is being rewritten it does not. A reader of the output
// that goes away (a closed pipe, a terminal gone) ends nothing either: the
// write fails and is dropped, and the run goes on to its end. One at a time;
// it puts the signals' earlier actions back when it goes.
//
// Closing notes go to standard error after the terminal has been put back:
// in Exit, or when the process object goes (the executables make it first,
// so it goes after their console and keyboard).
class HostProcess final : public platform::Process {
public:
    HostProcess();
    ~HostProcess() override;
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    void WriteStdout(std::string_view text) override;
    void WriteStderr(std::string_view text) override;
    void AddClosingNote(std::string_view text) override;
    // Puts the terminal back, flushes the standard streams and ends through
    // std::exit, so atexit handlers run but no destructor of a caller does.
    [[noreturn]] void Exit(int status) override;
    bool StopRequested() override;
    void HoldStopRequests() override;
    bool StopRequestHeld() override;

private:
    void WriteClosingNotes();

    static constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

    struct Previous {
        struct sigaction action {};
        bool replaced = false;
    };
    std::array<Previous, kStopSignals.size()> previous_{};
    struct sigaction previousPipe_ {};
    std::string closingNotes_;
};

}  // namespace host
