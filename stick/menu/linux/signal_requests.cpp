#include "stick/menu/linux/signal_requests.h"

#include <signal.h>

#include <array>

namespace menu {

namespace {

volatile sig_atomic_t stopFlag = 0;
volatile sig_atomic_t restartFlag = 0;

constexpr std::array<int, 3> kSignals = {SIGINT, SIGQUIT, SIGTERM};

void Note(int signal) {
    if (signal == SIGTERM) {
        restartFlag = 1;
    } else {
        stopFlag = 1;
    }
}

bool Take(volatile sig_atomic_t& flag) {
    const bool raised = flag != 0;
    flag = 0;
    return raised;
}

}  // namespace

SignalRequests::SignalRequests() {
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal ends the menu's wait for a key at once.
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

SignalRequests::~SignalRequests() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

bool SignalRequests::TakeStop() { return Take(stopFlag); }

bool SignalRequests::TakeRestart() { return Take(restartFlag); }

}  // namespace menu
