#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cstdlib>
#include <string>

#include "host_child.h"
#include "host_pty.h"
#include "host_signals.h"
#include "platform/host/ansi_console.h"
#include "platform/host/host_process.h"
#include "platform/host/terminal_keyboard.h"

namespace {

// The reset, and the end of the line the child left open.
constexpr std::string_view kResetEndingTheLine = "\x1b[0m\x1b[?25h\r\n";
constexpr std::string_view kDrawn = "\x1b[0;91;40mx";

struct WayOut {
    const char* name;
    void (*end)(host::HostProcess& process);
    int exitStatus;  // -1 when a signal ends the process
    int signal;
};

void Nothing(host::HostProcess&) {}
void ProcessExit(host::HostProcess& process) { process.Exit(7); }
void StdExit(host::HostProcess&) { std::exit(5); }
void Abort(host::HostProcess&) { std::abort(); }
void Trap(host::HostProcess&) { ::raise(SIGTRAP); }
void BadSystemCall(host::HostProcess&) { ::raise(SIGSYS); }

// The child draws in colour with the keyboard in its mode, then leaves
// through `end`; returns its wait status.
template <typename End>
int DrawThenEnd(const Pty& pty, End end) {
    return RunInChild([&] {
        host::HostProcess process;
        host::AnsiConsole console(pty.Slave());
        host::TerminalKeyboard keyboard(console, pty.Slave());
        console.SetTextColor(12);
        console.Write("x");
        end(process);
    });
}

// The terminal must be as it was and the colours reset exactly once.
void ExpectTerminalBack(const Pty& pty, const termios& original, const std::string& name) {
    const termios after = pty.Modes();
    EXPECT_EQ(after.c_lflag, original.c_lflag) << name;
    EXPECT_EQ(after.c_cc[VMIN], original.c_cc[VMIN]) << name;
    std::string expected(kDrawn);
    expected += kResetEndingTheLine;
    EXPECT_EQ(pty.Output(expected.size()), expected) << name;
}

TEST(HostTerminalRestore, EveryWayOutPutsTheTerminalBack) {
    const WayOut ways[] = {
        {"end of scope", Nothing, 0, 0},
        {"HostProcess::Exit", ProcessExit, 7, 0},
        {"std::exit", StdExit, 5, 0},
        {"abort", Abort, -1, SIGABRT},
        {"a trap", Trap, -1, SIGTRAP},
        {"a forbidden system call", BadSystemCall, -1, SIGSYS},
    };
    for (const WayOut& way : ways) {
        Pty pty;
        ASSERT_TRUE(pty.Ok());
        pty.RawOutput();
        const termios original = pty.Modes();
        const int status = DrawThenEnd(pty, way.end);
        if (way.signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(status)) << way.name;
            EXPECT_EQ(WTERMSIG(status), way.signal) << way.name;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << way.name;
            EXPECT_EQ(WEXITSTATUS(status), way.exitStatus) << way.name;
        }
        ExpectTerminalBack(pty, original, way.name);
    }
}

// Ctrl-C, a timer, SIGUSR1, a CPU-time limit and the rest end nothing: before
// the erase the run sees a request and ends as Esc does, its own way; once
// requests are held it sees none and goes on to its end.
TEST(HostTerminalRestore, ASignalThatWouldEndTheRunIsARequestOrHeld) {
    for (const int signal : SignalsThatWouldEndTheRun()) {
        for (const bool held : {false, true}) {
            const std::string name = std::string(strsignal(signal)) + (held ? ", held" : "");
            Pty pty;
            ASSERT_TRUE(pty.Ok());
            pty.RawOutput();
            const termios original = pty.Modes();
            const int status = DrawThenEnd(pty, [&](host::HostProcess& process) {
                if (held) process.HoldStopRequests();
                ::raise(signal);
                const bool seen = held ? process.StopRequestHeld() && !process.StopRequested()
                                       : process.StopRequested() && !process.StopRequestHeld();
                if (!seen) process.Exit(1);
            });
            ASSERT_TRUE(WIFEXITED(status)) << name << ": ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0) << name << ": not seen as it should be";
            ExpectTerminalBack(pty, original, name);
        }
    }
}

constexpr std::array<int, 7> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

std::array<void (*)(int), kFatalSignals.size()> FatalHandlers() {
    std::array<void (*)(int), kFatalSignals.size()> handlers{};
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        struct sigaction action {};
        ::sigaction(kFatalSignals[i], nullptr, &action);
        handlers[i] = action.sa_handler;
    }
    return handlers;
}

TEST(HostTerminalRestore, FatalSignalsAreCaughtOnlyWhileTheTerminalIsHeld) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    const auto before = FatalHandlers();
    {
        host::AnsiConsole console(pty.Slave());
        const auto held = FatalHandlers();
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
            EXPECT_NE(held[i], before[i]) << strsignal(kFatalSignals[i]);
        }
    }
    EXPECT_EQ(FatalHandlers(), before);
}

}  // namespace
