#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <string>

#include "host_child.h"
#include "host_pty.h"
#include "platform/host/ansi_console.h"
#include "platform/host/host_process.h"

namespace {

constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct sigaction Disposition(int signal) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action;
}

// Flags are not compared: the C library adds one of its own to whatever it installs.
bool SameDisposition(const struct sigaction& a, const struct sigaction& b) {
    return a.sa_handler == b.sa_handler && (a.sa_flags & SA_SIGINFO) == (b.sa_flags & SA_SIGINFO);
}

TEST(HostProcess, AStopSignalIsReportedAndTheEarlierActionsComeBack) {
    std::array<struct sigaction, kStopSignals.size()> before{};
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) before[i] = Disposition(kStopSignals[i]);
    for (int signal : kStopSignals) {
        host::HostProcess process;
        EXPECT_FALSE(process.StopRequested());
        ::raise(signal);
        EXPECT_TRUE(process.StopRequested()) << strsignal(signal);
        EXPECT_TRUE(process.StopRequested()) << "a request stays";
    }
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        EXPECT_TRUE(SameDisposition(Disposition(kStopSignals[i]), before[i])) << strsignal(kStopSignals[i]);
    }
}

TEST(HostProcess, HeldRequestsAreNeverReported) {
    host::HostProcess process;
    ::raise(SIGINT);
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

TEST(HostProcess, AReaderThatWentAwayEndsNothingAndTheWriteIsDropped) {
    const struct sigaction before = Disposition(SIGPIPE);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const int status = RunInChild([&] {
        ::dup2(fds[1], STDOUT_FILENO);
        host::HostProcess process;
        process.WriteStdout("nobody reads this");
        process.Exit(9);
    });
    ::close(fds[1]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 9);
    {
        host::HostProcess process;
        EXPECT_EQ(Disposition(SIGPIPE).sa_handler, SIG_IGN);
    }
    EXPECT_TRUE(SameDisposition(Disposition(SIGPIPE), before));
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
    for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, got);
    ::close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 253);
    EXPECT_EQ(out, "\nError FileName!!!\n");
}

// Notes reach standard error once the terminal is back to its own colours,
// in the order they came, whether the run ends through Exit or returns.
TEST(HostProcess, ClosingNotesFollowTheTerminalsRestore) {
    for (const bool exits : {true, false}) {
        Pty pty;
        ASSERT_TRUE(pty.Ok());
        pty.RawOutput();
        const int status = RunInChild([&] {
            ::dup2(pty.Slave(), STDERR_FILENO);
            host::HostProcess process;
            host::AnsiConsole console(pty.Slave());
            console.SetTextColor(12);
            console.Write("x");
            process.AddClosingNote("73KV: first\n");
            process.AddClosingNote("73KV: second\n");
            if (exits) process.Exit(3);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), exits ? 3 : 0);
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

}  // namespace
