// The real-PC 73KV on this machine: under a name it refuses, with the
// command lines that need no port, and refused the ports.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "host_pty.h"
#include "support/executable_run.h"
#include "support/temporary_folder.h"

namespace {

// In the child: a call for port access (ioperm, iopl) gets the action
// instead of what the kernel would have done. The program under test is
// built for this machine, so the system call numbers are this build's.
template <std::uint32_t kAction>
void FilterPortAccess() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioperm, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_iopl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, kAction),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        ::_exit(126);  // no filter: the test cannot tell, and says so by this status
    }
}

// A run which asks for ports where it must not shows in its wait status,
// even where the kernel would have refused them quietly.
constexpr auto PortAccessKills = FilterPortAccess<SECCOMP_RET_KILL_PROCESS>;
// As the kernel answers a user without the rights.
constexpr auto PortAccessRefused = FilterPortAccess<SECCOMP_RET_ERRNO | EPERM>;

bool KilledForPortAccess(const test::ExecutableRun& run) {
    return WIFSIGNALED(run.waitStatus) && WTERMSIG(run.waitStatus) == SIGSYS;
}

// The name check comes before the real PC is set up: under another name, and
// for the answers that need no PC, the program never asks for a port. Under
// its own name it does, which shows that the filter catches the request.
TEST(RealPcExecutable, AsksForPortsOnlyOnceTheNameAndTheCommandLineAreAccepted) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("73kv-ports-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path renamed = dir / "flasher";
    std::filesystem::copy_file(REAL_73KV, renamed, std::filesystem::copy_options::overwrite_existing);
    const struct {
        std::vector<std::string> argv;
        bool asksForPorts;
        int status;  // of a run that asks for no port
    } cases[] = {
        {{renamed.string()}, false, 1},
        {{renamed.string(), "--help"}, false, 1},
        {{REAL_73KV, "--help"}, false, 0},
        {{REAL_73KV, "--version"}, false, 0},
        {{REAL_73KV, "--verfy"}, false, 64},
        {{REAL_73KV}, true, -1},
    };
    for (const auto& c : cases) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const int devNull = ::open("/dev/null", O_WRONLY);
        const auto run =
            test::RunExecutable(c.argv, {out[1], out[0], "", "", std::string::npos, devNull, PortAccessKills});
        ::close(out[1]);
        ::close(devNull);
        const std::string what = c.argv.back();
        ASSERT_FALSE(run.Exited(126)) << "no system call filter here";
        EXPECT_EQ(KilledForPortAccess(run), c.asksForPorts) << what << ": wait status " << run.waitStatus;
        if (!c.asksForPorts) {
            EXPECT_TRUE(run.Exited(c.status)) << what << ": wait status " << run.waitStatus;
        }
    }
    std::filesystem::remove_all(dir);
}

// Everything that stands in the way is told at once: a build without an
// image learns of it together with the refusal, not once the ports are mended.
TEST(RealPcExecutable, ARefusalAlsoTellsOfTheMissingImageWhereTheRunNeedsIt) {
    const struct {
        std::vector<std::string> argv;
        bool told;
    } cases[] = {
        {{REAL_73KV}, true},
        {{REAL_73KV, "/F", "--verify"}, true},
        {{REAL_73KV, "--read", "old.bin"}, false},
        {{REAL_73KV, "--image", "old.bin"}, false},
    };
    for (const auto& c : cases) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const auto run =
            test::RunExecutable(c.argv, {out[1], out[0], "", "", std::string::npos, out[1], PortAccessRefused});
        ::close(out[1]);
        const std::string what = c.argv.back();
        EXPECT_TRUE(run.Exited(3)) << what << ": wait status " << run.waitStatus << "\n" << run.output;
        EXPECT_EQ(run.output.find("73KV: the kernel refused access to the IDE ports"), 0u) << what << run.output;
        EXPECT_EQ(run.output.find("carries no firmware image") != std::string::npos, c.told) << what << run.output;
    }
}

// A refusal is a run the log keeps: its end record alone, whose outcome is
// the refusal's status and reason, and whose notes are what the user read;
// --history lists it. A log that cannot be written is told after the refusal.
TEST(RealPcExecutable, ARefusalIsKeptInTheLogAndListed) {
    test::TemporaryFolder folder("73kv-refusal-log");
    const std::string log = folder.Path("run.log");
    const auto refused = [](const std::vector<std::string>& argv) {
        int out[2];
        if (::pipe(out) != 0) return test::ExecutableRun{};
        const int devNull = ::open("/dev/null", O_WRONLY);
        const auto run =
            test::RunExecutable(argv, {devNull, out[0], "", "", std::string::npos, out[1], PortAccessRefused});
        ::close(out[1]);
        ::close(devNull);
        return run;
    };
    const auto run = refused({REAL_73KV, "--log", log, "--verify"});
    ASSERT_TRUE(run.Exited(3)) << "wait status " << run.waitStatus << "\n" << run.output;
    EXPECT_EQ(run.output.find("cannot write"), std::string::npos) << run.output;
    const std::string line = folder.Contents("run.log");
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    const nlohmann::json record = nlohmann::json::parse(line);
    EXPECT_EQ(record["record"], "end");
    EXPECT_EQ(record["task"], "verify");
    EXPECT_EQ(record["options"], nlohmann::json({"--log", log, "--verify"}));
    EXPECT_EQ(record["pc"]["simulated"], false);
    EXPECT_TRUE(record["drive"].is_null() && record["chip"].is_null() && record["positions"].is_null());
    EXPECT_EQ(record["outcome"]["status"], 3);
    EXPECT_TRUE(record["outcome"]["code"].is_null());
    const std::string reason = record["outcome"]["message"];
    EXPECT_TRUE(reason.ends_with(": no port access")) << reason;
    EXPECT_EQ(record["notes"], run.output);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const auto history = test::RunExecutable({REAL_73KV, "--history", log}, {out[1], out[0], "", ""});
    ::close(out[1]);
    EXPECT_TRUE(history.Exited(0)) << history.output;
    EXPECT_NE(history.output.find(reason.substr(0, 19)), std::string::npos) << history.output;
    EXPECT_NE(history.output.find("1 run: 0 passed, 0 failed, 1 stopped before any change, 0 cut off"), std::string::npos) << history.output;

    const auto unwritable = refused({REAL_73KV, "--log", folder.Path("missing/run.log")});
    EXPECT_TRUE(unwritable.Exited(3)) << unwritable.output;
    EXPECT_EQ(unwritable.output.find("73KV: the kernel refused access to the IDE ports"), 0u) << unwritable.output;
    EXPECT_NE(unwritable.output.find("cannot write the service record to"), std::string::npos) << unwritable.output;
}

TEST(RealPcExecutable, UnderAnotherNameOnATerminalItWritesTheNameErrorAndNothingElse) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("73kv-name-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path renamed = dir / "flasher";
    std::filesystem::copy_file(REAL_73KV, renamed, std::filesystem::copy_options::overwrite_existing);
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    pty.RawOutput();
    const termios before = pty.Modes();

    const auto run = test::RunExecutable({renamed.string()}, {pty.Slave(), ::dup(pty.Master()), "", ""});
    std::filesystem::remove_all(dir);

    EXPECT_TRUE(run.Exited(1)) << "wait status " << run.waitStatus;
    EXPECT_EQ(run.output, "\nError FileName!!!\n");
    const termios after = pty.Modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// Help, version and a refused command line answer before the real PC is set
// up: no root, no port, no terminal mode.
TEST(RealPcExecutable, HelpVersionAndARefusedCommandLineNeedNothingOfThePc) {
    const struct {
        const char* option;
        int status;
        std::string startOfOutput;
    } cases[] = {
        {"--help", 0, "73KV writes new firmware"},
        {"--version", 0, "73KV 1.30\nFirmware image: none"},
        {"--verfy", 64, "73KV: unknown option --verfy\nUsage: 73KV "},
    };
    for (const auto& c : cases) {
        Pty pty;
        ASSERT_TRUE(pty.Ok());
        pty.RawOutput();
        const termios before = pty.Modes();
        const auto run = test::RunExecutable({REAL_73KV, c.option},
                                             {pty.Slave(), ::dup(pty.Master()), "", "", std::string::npos, pty.Slave()});
        EXPECT_TRUE(run.Exited(c.status)) << c.option << ": wait status " << run.waitStatus;
        EXPECT_EQ(run.output.substr(0, c.startOfOutput.size()), c.startOfOutput) << c.option;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << c.option << ": no escape sequence";
        const termios after = pty.Modes();
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.option;
    }
}

}  // namespace
