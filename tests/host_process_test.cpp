#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host_child.h"
#include "host_pty.h"
#include "host_signals.h"
#include "host_terminal_job.h"
#include "platform/host/ansi_console.h"
#include "platform/host/host_process.h"
#include "platform/host/terminal_keyboard.h"
#include "sim/screen_model.h"

namespace {

// Raised inside the test program, where the default action would end it, so a HostProcess has to
// be alive at each raise.
constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct sigaction Disposition(int signal) {
    // With no new action given, sigaction only reads the current one.
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action;
}

// Flags are not compared: the C library adds one of its own to whatever it installs.
bool SameDisposition(const struct sigaction& a, const struct sigaction& b) {
    // SA_SIGINFO is the one flag that counts: it tells which of the two handler forms the stored
    // pointer is.
    return a.sa_handler == b.sa_handler && (a.sa_flags & SA_SIGINFO) == (b.sa_flags & SA_SIGINFO);
}

// Every signal the process handles, stop requests and others alike.
std::vector<int> HandledSignals() {
    std::vector<int> signals = SignalsThatWouldEndTheRun();
    signals.insert(signals.end(), {SIGPIPE, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT});
    return signals;
}

TEST(HostProcess, AStopSignalIsReportedAndTheEarlierActionsComeBack) {
    const std::vector<int> handled = HandledSignals();
    // Taken before the first HostProcess exists, in the order of handled, so that index i means
    // the same signal in both lists.
    std::vector<struct sigaction> before;
    for (int signal : handled) before.push_back(Disposition(signal));
    for (int signal : kStopSignals) {
        // A new object for each signal: it must start with no request and must report one,
        // although the object before it ended with a request made and requests held.
        host::HostProcess process;
        EXPECT_FALSE(process.StopRequested());
        ::raise(signal);
        EXPECT_TRUE(process.StopRequested()) << strsignal(signal);
        EXPECT_TRUE(process.StopRequested()) << "a request stays";
        process.HoldStopRequests();
    }
    for (std::size_t i = 0; i < handled.size(); ++i) {
        EXPECT_TRUE(SameDisposition(Disposition(handled[i]), before[i])) << strsignal(handled[i]);
    }
}

TEST(HostProcess, HeldRequestsAreNeverReported) {
    host::HostProcess process;
    ::raise(SIGINT);
    // Without a request seen here, the false after HoldStopRequests would prove nothing: holding
    // also withdraws a request already reported.
    ASSERT_TRUE(process.StopRequested());
    process.HoldStopRequests();
    EXPECT_FALSE(process.StopRequested());
    for (int signal : kStopSignals) {
        ::raise(signal);
        EXPECT_FALSE(process.StopRequested()) << strsignal(signal);
    }
}

TEST(HostProcess, ASignalIgnoredAtTheStartStaysIgnored) {
    const struct sigaction before = Disposition(SIGHUP);
    struct sigaction ignore {};
    // Set before the HostProcess is built, as nohup does for the program it starts; the
    // constructor has to notice it and leave it alone.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, nullptr);
    {
        host::HostProcess process;
        EXPECT_EQ(Disposition(SIGHUP).sa_handler, SIG_IGN);
        ::raise(SIGHUP);
        EXPECT_FALSE(process.StopRequested());
    }
    EXPECT_EQ(Disposition(SIGHUP).sa_handler, SIG_IGN);
    ::sigaction(SIGHUP, &before, nullptr);
}

// A pipe whose reader has gone.
int ClosedPipe() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    ::close(fds[0]);
    // The caller owns the write end. Writing to it raises SIGPIPE, or gives EPIPE when that signal
    // does not end the process.
    return fds[1];
}

// A file that may grow no more.
int FileAtItsSizeLimit() {
    std::FILE* file = std::tmpfile();
    // The hard limit drops to 0 as well, which an ordinary process cannot raise again, so this is
    // called in a child only.
    const rlimit noGrowth{0, 0};
    if (file == nullptr || ::setrlimit(RLIMIT_FSIZE, &noGrowth) != 0) return -1;
    return ::fileno(file);
}

// One way for a write to fail: the signal that would end the process by default, a function giving
// the descriptor or -1, and the errno expected once the signal is survived.
struct FailingWrite {
    int signal;
    int (*open)();
    int error;
};

// The write fails and the process goes on: the caller reports it (a backup
// that cannot be written) or drops it (output nobody reads).
TEST(HostProcess, AWriteThatCannotBeDoneFailsAndEndsNothing) {
    const FailingWrite writes[] = {{SIGPIPE, ClosedPipe, EPIPE}, {SIGXFSZ, FileAtItsSizeLimit, EFBIG}};
    for (const FailingWrite& failing : writes) {
        const int status = RunInChild([&] {
            const int fd = failing.open();
            host::HostProcess process;
            // The order matters: errno is read straight after the failed write, and a descriptor
            // that could not be made gives status 1, not a pass.
            const bool failed = fd >= 0 && ::write(fd, "lost", 4) < 0 && errno == failing.error;
            process.Exit(failed ? 9 : 1);
        });
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(failing.signal) << " ended the process";
        EXPECT_EQ(WEXITSTATUS(status), 9) << strsignal(failing.signal);
    }
}

TEST(HostProcess, WritesStandardOutputAndExitsWithTheStatus) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int status = RunInChild([&] {
        ::dup2(fds[1], STDOUT_FILENO);
        host::HostProcess process;
        process.WriteStdout("\nError FileName!!!\n");
        process.Exit(-3);  // a DOS caller sees 255 - 2
    });
    ::close(fds[1]);
    std::string out;
    char chunk[64];
    // Read returns 0 only when no write end is left open, so the parent closes its own first; the
    // child's went with the child.
    for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, got);
    ::close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    // Only the low eight bits of a status reach the parent: -3 becomes 256 - 3 = 253.
    EXPECT_EQ(WEXITSTATUS(status), 253);
    EXPECT_EQ(out, "\nError FileName!!!\n");
}

// Notes reach standard error once the terminal is back to its own colours,
// in the order they came, whether the run ends through Exit or returns.
TEST(HostProcess, ClosingNotesFollowTheTerminalsRestore) {
    for (const bool exits : {true, false}) {
        Pty pty;
        ASSERT_TRUE(pty.Ok());
        // Otherwise the terminal would turn each "\n" into "\r\n" and the comparison below would
        // fail.
        pty.RawOutput();
        const int status = RunInChild([&] {
            ::dup2(pty.Slave(), STDERR_FILENO);
            host::HostProcess process;
            host::AnsiConsole console(pty.Slave());
            console.SetTextColor(12);
            console.Write("x");
            process.AddClosingNote("73KV: first\n");
            process.AddClosingNote("73KV: second\n");
            // When the body just returns, the console, built last, is destroyed first, so the
            // terminal is reset before the process object goes.
            if (exits) process.Exit(3);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), exits ? 3 : 0);
        // Colour 12 shows as 91, then come the reset, the cursor switched on, the end of the open
        // line and the two notes. Console and standard error share one terminal, so this is the
        // true order of the writes.
        const std::string expected = "\x1b[0;91;40mx\x1b[0m\x1b[?25h\r\n73KV: first\n73KV: second\n";
        EXPECT_EQ(pty.Output(expected.size()), expected) << exits;
    }
}

TEST(HostProcess, AStopRequestIsHeldOnlyWhenItComesWhileRequestsAreHeld) {
    host::HostProcess process;
    process.HoldStopRequests();
    EXPECT_FALSE(process.StopRequestHeld());
    ::raise(SIGTERM);
    EXPECT_TRUE(process.StopRequestHeld());
}

// A job's body, as a run from the erase on: stop requests held, its keys
// from the terminal, set up as the keyboard does (ECHO off) until `then` is
// done.
template <typename Then>
auto HeldRun(const Pty& pty, Then then) {
    return [&pty, then] {
        host::HostProcess process;
        process.HoldStopRequests();
        sim::ScreenModel screen;
        host::TerminalKeyboard keyboard(screen, pty.Slave());
        then(keyboard);
    };
}

bool KeyboardSetUp(const termios& modes) { return (modes.c_lflag & ECHO) == 0; }

// Stopped from the erase on, the drive would wait in flash mode: Ctrl-Z and a
// background job's use of the terminal stop nothing, and the run goes on.
TEST(HostProcess, NothingStopsTheProcessOnceRequestsAreHeld) {
    for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        Pty pty;
        ASSERT_TRUE(pty.Ok());
        TerminalJob job(pty, HeldRun(pty, [](host::TerminalKeyboard& keyboard) {
                            while (keyboard.ReadKey() != 'q') {
                            }
                        }));
        ASSERT_TRUE(job.Started());
        ASSERT_TRUE(pty.ModesBecome(KeyboardSetUp));
        if (signal == SIGTSTP) {
            pty.Type("\x1a");  // Ctrl-Z
        } else {
            job.Signal(signal);
        }
        pty.Type("q");
        const int state = job.NextState();
        EXPECT_TRUE(WIFEXITED(state) && WEXITSTATUS(state) == 0)
            << strsignal(signal) << (WIFSTOPPED(state) ? " stopped it" : "");
    }
}

// The kernel stops a background job that writes to its terminal under
// `stty tostop`, or sets the terminal's modes, unless the job ignores
// SIGTTOU: a handler that only returns would see the write tried again and
// again. Once requests are held, a job sent to the background (`bg`)
// writes its screen and puts its terminal back all the same.
TEST(HostProcess, HeldRequestsLetABackgroundJobWriteAndSetItsTerminal) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    // The keyboard puts the terminal's modes back as the body ends.
    TerminalJob job(pty, HeldRun(pty, [&pty](host::TerminalKeyboard&) {
                        for (int waitedMs = 0; ::tcgetpgrp(pty.Slave()) == ::getpgrp(); ++waitedMs) {
                            if (waitedMs == Pty::kBoundMs) ::_exit(3);
                            ::usleep(1000);
                        }
                        if (::write(pty.Slave(), "written", 7) != 7) ::_exit(4);
                    }));
    ASSERT_TRUE(job.Started());
    ASSERT_TRUE(pty.ModesBecome(KeyboardSetUp));
    termios modes = pty.Modes();
    modes.c_lflag |= TOSTOP;
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &modes), 0);
    job.Continue(false);
    int state = job.NextState();
    if (WIFCONTINUED(state)) state = job.NextState();
    EXPECT_TRUE(WIFEXITED(state) && WEXITSTATUS(state) == 0)
        << (state == -1 ? "the job never ended" : WIFSTOPPED(state) ? "stopped by " : "ended with ")
        << (WIFSTOPPED(state) ? strsignal(WSTOPSIG(state)) : std::to_string(state));
    EXPECT_NE(pty.Output(7).find("written"), std::string::npos);
    EXPECT_NE(pty.Modes().c_lflag & ECHO, 0u) << "the modes were not put back";
}

}  // namespace
