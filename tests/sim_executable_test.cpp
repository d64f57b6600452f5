// The simulated-PC 73KV as a user runs it: a pipe or a terminal as its output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "host_pty.h"
#include "support/executable_run.h"

namespace {

const std::string kPrompt = "Please Choice 0,1,2,3 to flash or press ESC to abort : ";

TEST(SimExecutable, AReaderThatGoesAwayMidWriteEndsNoRunAndThePassStillShowsInTheStatus) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // As `73KV | head -c 2000`: the reader goes away during the write.
    const auto run = test::RunExecutable({SIM_73KV, "--sim-fast"}, {out[1], out[0], kPrompt, "2", 2000});
    ::close(out[1]);
    EXPECT_TRUE(run.Exited(0)) << "wait status " << run.waitStatus;
    EXPECT_NE(run.output.find("Updating....."), std::string::npos);
    EXPECT_EQ(run.output.find("P A S S"), std::string::npos) << "the reader was gone by then";
}

TEST(SimExecutable, OnATerminalTheLineLeftOpenByTheLargeBannerIsEnded) {
    ::unsetenv("NO_COLOR");
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    pty.RawOutput();
    const auto run =
        test::RunExecutable({SIM_73KV, "/F", "--sim-fast"}, {pty.Slave(), ::dup(pty.Master()), kPrompt, "2"});
    EXPECT_TRUE(run.Exited(0)) << "wait status " << run.waitStatus;
    const std::string lastBannerLine = "  P           P               P PPPPPPPPPPP   PPPPPPPPPPP";
    const std::size_t at = run.output.rfind(lastBannerLine);
    ASSERT_NE(at, std::string::npos);
    const std::string ending = run.output.substr(at + lastBannerLine.size());
    EXPECT_EQ(ending.substr(ending.size() - 2), "\r\n");
    EXPECT_EQ(ending.find('\n'), ending.size() - 1) << "one line end, the last thing written";
}

TEST(SimExecutable, APipeGetsTheBytesAsTheScreenWroteThem) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const auto run = test::RunExecutable({SIM_73KV, "/F", "--sim-fast"}, {out[1], out[0], kPrompt, "2"});
    ::close(out[1]);
    EXPECT_TRUE(run.Exited(0)) << "wait status " << run.waitStatus;
    const std::string lastBannerLine = "\n  P           P               P PPPPPPPPPPP   PPPPPPPPPPP";
    ASSERT_GE(run.output.size(), lastBannerLine.size());
    EXPECT_EQ(run.output.substr(run.output.size() - lastBannerLine.size()), lastBannerLine);
}

}  // namespace
