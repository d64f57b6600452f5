// The real-PC 73KV on this machine: under a name it refuses, and with the
// command lines that need no port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host_pty.h"
#include "support/executable_run.h"

namespace {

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
