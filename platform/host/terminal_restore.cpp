#include "platform/host/terminal_restore.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "platform/host/fd_write.h"

namespace host {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "flags are read in signal handlers");

// Signals that end the process, which would leave the terminal without echo
// and in the last colour: crashes and abort (failed assertions, sanitizers).
// Ctrl-\ and a closed output end no run: the process's own handling has them.
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct HeldModes {
    int fd = -1;
    termios modes{};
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
std::atomic<bool> textHeld{false};

struct FatalSignalSlot {
    struct sigaction previous {};
    bool installed = false;
};
std::array<FatalSignalSlot, kFatalSignals.size()> fatalSlots;
bool fatalHandlersInstalled = false;
bool atExitRegistered = false;

void PutBackModes() {
    if (modesHeld.exchange(false)) ::tcsetattr(heldModes.fd, TCSANOW, &heldModes.modes);
}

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

void TerminalRestore::HoldModes(int fd, const termios& original) {
    modesHeld = false;
    heldModes = {fd, original};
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

}  // namespace host
