#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host_pty.h"
#include "host_terminal_job.h"
#include "platform/host/host_process.h"
#include "platform/host/terminal_keyboard.h"
#include "platform/host/terminal_restore.h"
#include "sim/screen_model.h"

namespace {

using platform::kEndOfInput;
using platform::kKeyEsc;
using platform::kOtherKey;

class HostKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        original = pty.Modes();
    }
    // Types keys and reads `count` of them, each once it has arrived.
    std::vector<int> TypeAndRead(host::TerminalKeyboard& keyboard, std::string_view keys, std::size_t count) {
        pty.Type(keys);
        std::vector<int> got;
        while (got.size() < count && (keyboard.KeyWaiting() || pty.InputArrives())) got.push_back(keyboard.ReadKey());
        return got;
    }
    Pty pty;
    termios original{};
    sim::ScreenModel screen;
};

TEST_F(HostKeyboard, KeysComeAtOnceUnechoedAndCtrlCStaysASignal) {
    host::TerminalKeyboard keyboard(screen, pty.Slave());
    ASSERT_TRUE(keyboard.OnTerminal());
    const termios modes = pty.Modes();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(modes.c_lflag & ISIG, 0u);
    EXPECT_FALSE(keyboard.KeyWaiting());
    // Without a line end: a canonical terminal would hold the key back.
    EXPECT_EQ(TypeAndRead(keyboard, "7", 1), std::vector<int>{'7'});
    EXPECT_EQ(pty.Output(0), "") << "the terminal echoed the key";
}

struct KeyCase {
    const char* name;
    std::string typed;
    std::vector<int> keys;
};

TEST_F(HostKeyboard, EscapeSequencesAreOneKeyAndEnterIsThirteen) {
    const KeyCase cases[] = {
        {"arrow up", "\x1b[Az", {kOtherKey, 'z'}},
        {"F5", "\x1b[15~z", {kOtherKey, 'z'}},
        {"modified arrow", "\x1b[1;5Cz", {kOtherKey, 'z'}},
        {"F1 on an xterm", "\x1bOPz", {kOtherKey, 'z'}},
        {"F1 on the Linux console", "\x1b[[Az", {kOtherKey, 'z'}},
        {"Esc then a key", "\x1b" "0", {kKeyEsc, '0'}},
        {"Esc twice", "\x1b\x1b", {kKeyEsc, kKeyEsc}},
        {"carriage return", "\r", {13}},
        {"line feed", "\n", {13}},
    };
    host::TerminalKeyboard keyboard(screen, pty.Slave());
    for (const KeyCase& c : cases) {
        EXPECT_EQ(TypeAndRead(keyboard, c.typed, c.keys.size()), c.keys) << c.name;
        EXPECT_FALSE(keyboard.KeyWaiting()) << c.name;
    }
}

TEST_F(HostKeyboard, ALoneEscIsEscAfterAShortWait) {
    host::TerminalKeyboard keyboard(screen, pty.Slave());
    EXPECT_EQ(TypeAndRead(keyboard, "\x1b", 1), std::vector<int>{kKeyEsc});
    EXPECT_EQ(TypeAndRead(keyboard, "1", 1), std::vector<int>{'1'});
}

TEST_F(HostKeyboard, EchoShowsPrintableKeysOnlyOnce) {
    host::TerminalKeyboard keyboard(screen, pty.Slave());
    pty.Type("2\x1b[B\r");
    ASSERT_TRUE(pty.InputArrives());
    EXPECT_EQ(keyboard.ReadKeyEcho(), '2');
    EXPECT_EQ(keyboard.ReadKeyEcho(), kOtherKey);
    EXPECT_EQ(keyboard.ReadKeyEcho(), 13);
    EXPECT_EQ(screen.Transcript(), "2");
    EXPECT_EQ(pty.Output(0), "");
}

void ExpectModesOf(const termios& modes, const termios& original) {
    EXPECT_EQ(modes.c_lflag, original.c_lflag);
    EXPECT_EQ(modes.c_cc[VMIN], original.c_cc[VMIN]);
    EXPECT_EQ(modes.c_cc[VTIME], original.c_cc[VTIME]);
}

TEST_F(HostKeyboard, TheTerminalGetsItsModesBack) {
    {
        host::TerminalKeyboard keyboard(screen, pty.Slave());
        ASSERT_NE(pty.Modes().c_lflag, original.c_lflag);
    }
    ExpectModesOf(pty.Modes(), original);

    host::TerminalKeyboard keyboard(screen, pty.Slave());
    host::TerminalRestore::RestoreAll();
    ExpectModesOf(pty.Modes(), original);
}

TEST_F(HostKeyboard, AHungUpTerminalEndsTheInput) {
    host::TerminalKeyboard keyboard(screen, pty.Slave());
    EXPECT_FALSE(keyboard.KeyWaiting());
    pty.CloseMaster();
    EXPECT_TRUE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
    EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
}

// The prompt's wait: it ends with a key, with the end of input, with a
// signal (a stop request), or once its time has passed, and not before.
TEST_F(HostKeyboard, AWaitForAKeyEndsWithTheKeyASignalOrItsTime) {
    using Clock = std::chrono::steady_clock;
    const auto msSince = [](Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    host::TerminalKeyboard keyboard(screen, pty.Slave());
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(keyboard.WaitForKey(150));
    EXPECT_GE(msSince(start), 150) << "it did not wait";

    pty.Type("k");
    EXPECT_TRUE(keyboard.WaitForKey(Pty::kBoundMs));
    EXPECT_EQ(keyboard.ReadKey(), 'k');

    host::HostProcess process;
    itimerval alarm{};
    alarm.it_value.tv_usec = 100'000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &alarm, nullptr), 0);
    start = Clock::now();
    EXPECT_FALSE(keyboard.WaitForKey(60'000));
    EXPECT_LT(msSince(start), Pty::kBoundMs) << "the signal did not end the wait";
    EXPECT_TRUE(process.StopRequested());

    pty.CloseMaster();
    EXPECT_TRUE(keyboard.WaitForKey(60'000));
    EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
}

bool Unechoed(const termios& modes) { return (modes.c_lflag & ECHO) == 0; }

// A job that reads keys until 'q' or a request to stop, as the shell stops
// it with Ctrl-Z and continues it; its terminal meanwhile and after.
class HostKeyboardJob : public HostKeyboard {
protected:
    // Started, then stopped once its keys come unechoed.
    void StartAndStop() {
        job.emplace(pty, [this] {
            host::HostProcess process;
            host::TerminalKeyboard keyboard(screen, pty.Slave());
            while (!process.StopRequested() && !(keyboard.KeyWaiting() && keyboard.ReadKey() == 'q')) {
                ::usleep(1000);
            }
        });
        ASSERT_TRUE(job->Started());
        ASSERT_TRUE(pty.ModesBecome(Unechoed));
        pty.Type("\x1a");  // Ctrl-Z
        const int stopped = job->NextState();
        ASSERT_TRUE(WIFSTOPPED(stopped) && WSTOPSIG(stopped) == SIGTSTP) << stopped;
        ExpectModesOf(pty.Modes(), original);
    }
    void ExpectEndedWithTheModesBack() {
        const int ended = job->NextState();
        EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << (WIFSTOPPED(ended) ? "stopped again " : "") << ended;
        ExpectModesOf(pty.Modes(), original);
    }
    std::optional<TerminalJob> job;
};

// Stopped, the process leaves the terminal as the shell wants it; `fg`
// gives it its keys unechoed and at once again.
TEST_F(HostKeyboardJob, CtrlZPutsTheTerminalBackUntilTheProcessContinues) {
    StartAndStop();
    job->Continue(true);
    EXPECT_TRUE(WIFCONTINUED(job->NextState()));
    EXPECT_TRUE(pty.ModesBecome(Unechoed)) << "not set up again";
    pty.Type("q");
    ExpectEndedWithTheModesBack();
}

// `bg`, then `fg`: the terminal is the shell's while the job runs in the
// background, and set up again once the job has the foreground.
TEST_F(HostKeyboardJob, AJobBroughtBackToTheForegroundSetsTheTerminalUpAgain) {
    StartAndStop();
    job->Continue(false);
    ASSERT_TRUE(WIFCONTINUED(job->NextState()));
    ExpectModesOf(pty.Modes(), original);
    job->Continue(true);
    EXPECT_TRUE(pty.ModesBecome(Unechoed)) << "not set up again";
    pty.Type("q");
    ExpectEndedWithTheModesBack();
}

// As `kill %1` ends a stopped job: terminated, then continued in the
// background. The run ends as it would at once, without taking the terminal,
// whose modes are the shell's again, and without being stopped for it.
TEST_F(HostKeyboardJob, AJobEndedWhileStoppedLeavesTheTerminalAlone) {
    StartAndStop();
    job->Signal(SIGTERM);
    job->Continue(false);
    EXPECT_TRUE(WIFCONTINUED(job->NextState()));
    ExpectEndedWithTheModesBack();
}

class HostKeyboardPipe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(fds), 0); }
    void TearDown() override {
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    void Send(std::string_view bytes) { ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void CloseWriter() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
    sim::ScreenModel screen;
};

TEST_F(HostKeyboardPipe, BytesThenTheEndForEver) {
    host::TerminalKeyboard keyboard(screen, fds[0]);
    EXPECT_FALSE(keyboard.OnTerminal());
    EXPECT_FALSE(keyboard.KeyWaiting()) << "an empty pipe whose writer is still there";
    Send("3\n\x1b");
    CloseWriter();
    EXPECT_TRUE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.ReadKeyEcho(), '3');
    EXPECT_EQ(keyboard.ReadKey(), 13);
    EXPECT_EQ(keyboard.ReadKey(), kKeyEsc);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(keyboard.KeyWaiting());
        EXPECT_EQ(keyboard.ReadKeyEcho(), kEndOfInput);
    }
    EXPECT_EQ(screen.Transcript(), "3");
}

}  // namespace
