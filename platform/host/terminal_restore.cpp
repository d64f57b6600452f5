#include "platform/host/terminal_restore.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "platform/host/fd_write.h"

namespace host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "flags are read in signal handlers");

// Signals that report a fault of the program itself and end the process,
// which would leave the terminal without echo and in the last colour:
// crashes, abort (failed assertions, sanitizers), a trap and a forbidden
// system call. Every other signal that would end the process ends no run:
// the process's own handling has them.
constexpr std::array<int, 7> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

struct HeldModes {
    int fd = -1;
    termios original{};
    termios inUse{};
};
struct HeldText {
    int fd = -1;
    std::string_view text;
};

// The data is written before its flag is set and read only after the flag
// is taken, so a signal handler never sees half of it.
HeldModes heldModes;
HeldText heldText;
std::atomic<bool> modesHeld{false};
// False while the terminal has its own modes although they are held: the
// process was stopped, and has not been continued in the foreground since.
std::atomic<bool> modesInUse{false};
std::atomic<bool> textHeld{false};

struct FatalSignalSlot {
    struct sigaction previous {};
    bool installed = false;
};
std::array<FatalSignalSlot, kFatalSignals.size()> fatalSlots;
bool fatalHandlersInstalled = false;
bool atExitRegistered = false;

void PutBackModes() {
    // Not taken again by a job that ends in the background: it would be
    // stopped for it, and the terminal is the foreground job's.
    if (modesHeld.exchange(false) && modesInUse.exchange(false)) {
        ::tcsetattr(heldModes.fd, TCSANOW, &heldModes.original);
    }
}

// A background job leaves the terminal to the job in the foreground.
bool InForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

void PutBackText() {
    if (textHeld.exchange(false)) WriteAll(heldText.fd, heldText.text);
}

void PutBackEverything() {
    PutBackText();
    PutBackModes();
}

void OnFatalSignal(int signal) {
    PutBackEverything();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signal && fatalSlots[i].installed) action = fatalSlots[i].previous;
    }
    ::sigaction(signal, &action, nullptr);
    // Blocked while this handler runs; delivered with that action as it returns.
    ::raise(signal);
}

void OnExit() { TerminalRestore::RestoreAll(); }

void InstallFatalHandlers() {
    if (fatalHandlersInstalled) return;
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        FatalSignalSlot& slot = fatalSlots[i];
        ::sigaction(kFatalSignals[i], nullptr, &slot.previous);
        // A signal the process was started with ignored stays ignored.
        slot.installed = slot.previous.sa_handler != SIG_IGN;
        if (slot.installed) ::sigaction(kFatalSignals[i], &action, nullptr);
    }
    fatalHandlersInstalled = true;
}

void RemoveFatalHandlers() {
    if (!fatalHandlersInstalled || modesHeld || textHeld) return;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        FatalSignalSlot& slot = fatalSlots[i];
        if (slot.installed) ::sigaction(kFatalSignals[i], &slot.previous, nullptr);
        slot.installed = false;
    }
    fatalHandlersInstalled = false;
}

void Arm() {
    if (!atExitRegistered) atExitRegistered = std::atexit(OnExit) == 0;
    InstallFatalHandlers();
}

}  // namespace

void TerminalRestore::HoldModes(int fd, const termios& original, const termios& inUse) {
    modesHeld = false;
    heldModes = {fd, original, inUse};
    modesInUse = true;
    modesHeld = true;
    Arm();
}

void TerminalRestore::HoldResetText(int fd, std::string_view text) {
    textHeld = false;
    heldText = {fd, text};
    textHeld = true;
    Arm();
}

void TerminalRestore::RestoreModes() {
    PutBackModes();
    RemoveFatalHandlers();
}

void TerminalRestore::RestoreResetText() {
    PutBackText();
    RemoveFatalHandlers();
}

void TerminalRestore::RestoreAll() {
    PutBackEverything();
    RemoveFatalHandlers();
}

void TerminalRestore::PutBackForStop() {
    if (textHeld && InForeground(heldText.fd)) WriteAll(heldText.fd, heldText.text);
    if (modesHeld && modesInUse.exchange(false) && InForeground(heldModes.fd)) {
        ::tcsetattr(heldModes.fd, TCSANOW, &heldModes.original);
    }
}

void TerminalRestore::SetUpAgain() {
    if (modesHeld && InForeground(heldModes.fd)) {
        ::tcsetattr(heldModes.fd, TCSANOW, &heldModes.inUse);
        modesInUse = true;
    }
}

}  // namespace host
