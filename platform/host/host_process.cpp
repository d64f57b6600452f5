#include "platform/host/host_process.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/host/fd_write.h"
#include "platform/host/terminal_restore.h"

namespace host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

std::atomic<bool> stopSignalled{false};
std::atomic<bool> stopsHeld{false};

void OnStopSignal(int) { stopSignalled = true; }

}  // namespace

HostProcess::HostProcess() {
    stopSignalled = false;
    stopsHeld = false;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], nullptr, &previous_[i].action);
        // Started with the signal ignored (nohup, a background job): keep it so.
        previous_[i].replaced = previous_[i].action.sa_handler != SIG_IGN;
        if (previous_[i].replaced) ::sigaction(kStopSignals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipe_);
}

HostProcess::~HostProcess() {
    WriteClosingNotes();
    ::sigaction(SIGPIPE, &previousPipe_, nullptr);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (previous_[i].replaced) ::sigaction(kStopSignals[i], &previous_[i].action, nullptr);
    }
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

void HostProcess::HoldStopRequests() { stopsHeld = true; }

bool HostProcess::StopRequestHeld() { return stopSignalled && stopsHeld; }

}  // namespace host
