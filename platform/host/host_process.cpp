#include "platform/host/host_process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/host/fd_write.h"
#include "platform/host/terminal_restore.h"

namespace host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "read and set in signal handlers");

std::atomic<bool> stopSignalled{false};
std::atomic<bool> stopsHeld{false};

enum class Handling {
    Stop,        // a request to stop: a flag the upgrade reads
    Ignore,      // the call that met the condition fails instead
    JobControl,  // stops the process with the terminal put back, until held
    Continue,    // sets the terminal up again
};

struct SignalHandling {
    int signal;
    Handling handling;
};

// Every signal whose default action ends or stops the process, but those that
// report a fault of the program itself; the real-time signals, whose default
// ends it too, are stop requests as well (ForEachSignal).
constexpr std::array<SignalHandling, 19> kSignals = {{
    {SIGINT, Handling::Stop},
    {SIGTERM, Handling::Stop},
    {SIGHUP, Handling::Stop},
    {SIGQUIT, Handling::Stop},
    {SIGUSR1, Handling::Stop},
    {SIGUSR2, Handling::Stop},
    {SIGALRM, Handling::Stop},
    // The soft CPU-time limit; the hard one kills with nothing to catch.
    {SIGXCPU, Handling::Stop},
    {SIGVTALRM, Handling::Stop},
    {SIGPROF, Handling::Stop},
    {SIGIO, Handling::Stop},
    {SIGSTKFLT, Handling::Stop},
    {SIGPWR, Handling::Stop},
    // A reader that went away: the write fails with EPIPE.
    {SIGPIPE, Handling::Ignore},
    // A file grown to its size limit: the write fails with EFBIG.
    {SIGXFSZ, Handling::Ignore},
    {SIGTSTP, Handling::JobControl},  // Ctrl-Z
    {SIGTTIN, Handling::JobControl},  // a background job reads the terminal
    {SIGTTOU, Handling::JobControl},  // or sets its modes
    // Continued (fg, bg), whether stopped by the handler or running in the
    // background meanwhile: the terminal is set up again if it is the process's.
    {SIGCONT, Handling::Continue},
}};

template <typename Visit>
void ForEachSignal(Visit visit) {
    for (const SignalHandling& row : kSignals) visit(row.signal, row.handling);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal, Handling::Stop);
}

void OnStopSignal(int) { stopSignalled = true; }

// Stops the process as the signal's default action would, with the terminal
// as the shell expects it meanwhile; SIGCONT's handler sets it up again.
void OnJobControlSignal(int signal) {
    // Came just as requests were held, before the signal was ignored.
    if (stopsHeld) return;
    const int savedErrno = errno;
    TerminalRestore::PutBackForStop();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction mine {};
    ::sigaction(signal, &stop, &mine);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Blocked while this handler runs: delivered, and the process stopped,
    // as it is unblocked. An orphaned process group is not stopped.
    ::raise(signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(signal, &mine, nullptr);
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    TerminalRestore::SetUpAgain();
    errno = savedErrno;
}

// While a handler changes the terminal, a stop waits for it to end.
void BlockJobControl(sigset_t& mask) {
    for (const SignalHandling& row : kSignals) {
        if (row.handling == Handling::JobControl) sigaddset(&mask, row.signal);
    }
}

struct sigaction ActionFor(Handling handling) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // A call the signal interrupts goes on, so that no read or write fails
    // for it. The keyboard waits in poll(2), which no signal restarts; the
    // files read are regular ones, whose reads do not wait.
    action.sa_flags = SA_RESTART;
    switch (handling) {
        case Handling::Stop:
            action.sa_handler = OnStopSignal;
            break;
        case Handling::Ignore:
            action.sa_handler = SIG_IGN;
            break;
        case Handling::JobControl:
            action.sa_handler = OnJobControlSignal;
            BlockJobControl(action.sa_mask);
            break;
        case Handling::Continue:
            action.sa_handler = OnContinue;
            BlockJobControl(action.sa_mask);
            break;
    }
    return action;
}

}  // namespace

HostProcess::HostProcess() {
    stopSignalled = false;
    stopsHeld = false;
    ForEachSignal([this](int signal, Handling handling) {
        Previous& previous = previous_[static_cast<std::size_t>(signal)];
        ::sigaction(signal, nullptr, &previous.action);
        // Started with the signal ignored (nohup, a background job): keep it so.
        previous.replaced = handling == Handling::Ignore || previous.action.sa_handler != SIG_IGN;
        const struct sigaction action = ActionFor(handling);
        if (previous.replaced) ::sigaction(signal, &action, nullptr);
    });
}

HostProcess::~HostProcess() {
    WriteClosingNotes();
    ForEachSignal([this](int signal, Handling) {
        const Previous& previous = previous_[static_cast<std::size_t>(signal)];
        if (previous.replaced) ::sigaction(signal, &previous.action, nullptr);
    });
}

void HostProcess::WriteStdout(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

void HostProcess::WriteStderr(std::string_view text) { WriteAll(STDERR_FILENO, text); }

void HostProcess::AddClosingNote(std::string_view text) { closingNotes_.append(text); }

void HostProcess::WriteClosingNotes() {
    if (closingNotes_.empty()) return;
    TerminalRestore::RestoreAll();
    WriteAll(STDERR_FILENO, closingNotes_);
    closingNotes_.clear();
}

void HostProcess::Exit(int status) {
    TerminalRestore::RestoreAll();
    WriteClosingNotes();
    std::fflush(nullptr);
    std::exit(status);
}

bool HostProcess::StopRequested() { return stopSignalled && !stopsHeld; }

void HostProcess::HoldStopRequests() {
    stopsHeld = true;
    // Stopped from here on, the drive would wait in flash mode with the
    // terminal set up: Ctrl-Z does nothing, and a background job writes, and
    // reads the end of its input, as if it had the terminal.
    struct sigaction ignore = ActionFor(Handling::Ignore);
    for (const SignalHandling& row : kSignals) {
        if (row.handling == Handling::JobControl && previous_[static_cast<std::size_t>(row.signal)].replaced) {
            ::sigaction(row.signal, &ignore, nullptr);
        }
    }
}

bool HostProcess::StopRequestHeld() { return stopSignalled && stopsHeld; }

}  // namespace host
