#pragma once
#include <signal.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace host {

// The process on a host. Every signal whose default would end the process
// (Ctrl-C, Ctrl-\, a hang-up, a termination request, SIGUSR1, a timer, a
// CPU-time limit and their kind) only raises a flag while it exists: the
// upgrade decides when it can stop, and once the flash is being rewritten it
// does not. Those that report a fault of the program itself are
// TerminalRestore's. A reader of the output that goes away (a closed pipe, a
// terminal gone) and a file that grows past its size limit end nothing
// either: the write fails, and the caller reports it or drops it.
//
// Ctrl-Z (and a background job's use of the terminal) stops the process with
// the terminal put back; continued in the foreground, the process sets the
// terminal up again. Once stop requests are held, they stop nothing. One at
// a time; it puts the signals' earlier actions back when it goes.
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

    struct Previous {
        struct sigaction action {};
        bool replaced = false;
    };
    // By signal number.
    std::array<Previous, NSIG> previous_{};
    std::string closingNotes_;
};

}  // namespace host
