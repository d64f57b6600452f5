// The real-PC 73KV on this machine, under a name it refuses.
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

}  // namespace
