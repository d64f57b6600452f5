// The simulated-PC 73KV as a user runs it: a pipe or a terminal as its output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host_pty.h"
#include "sim/jedec_flash_chip.h"
#include "support/executable_run.h"
#include "support/temporary_folder.h"

namespace {

const std::string kChoicePrompt = "Please Choice 0,1,2,3 to flash or press ESC to abort : ";

TEST(SimExecutable, AReaderThatGoesAwayMidWriteEndsNoRunAndThePassStillShowsInTheStatus) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // As `73KV | head -c 2000`: the reader goes away during the write.
    const auto run = test::RunExecutable({SIM_73KV, "--sim-fast"}, {out[1], out[0], kChoicePrompt, "2", 2000});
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
        test::RunExecutable({SIM_73KV, "/F", "--sim-fast"}, {pty.Slave(), ::dup(pty.Master()), kChoicePrompt, "2"});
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
    const auto run = test::RunExecutable({SIM_73KV, "/F", "--sim-fast"}, {out[1], out[0], kChoicePrompt, "2"});
    ::close(out[1]);
    EXPECT_TRUE(run.Exited(0)) << "wait status " << run.waitStatus;
    const std::string lastBannerLine = "\n  P           P               P PPPPPPPPPPP   PPPPPPPPPPP";
    ASSERT_GE(run.output.size(), lastBannerLine.size());
    EXPECT_EQ(run.output.substr(run.output.size() - lastBannerLine.size()), lastBannerLine);
}

class SimExecutableFiles : public ::testing::Test {
protected:
    test::TemporaryFolder temporary{"flasher-sim"};
    const std::string folder = temporary.Root();
};

// A scenario's key and a --sim- word come back in the refusal as printable
// text only, none of their bytes acting on the terminal, within 80 columns.
TEST_F(SimExecutableFiles, ARefusalTellsTheWordsItRefusesOnlyAsPrintableText) {
    const std::string scenario = folder + "/escape.toml";
    std::ofstream(scenario) << "\"\\u001b[2J\" = 1\n";
    const struct {
        std::vector<std::string> argv;
        std::string told;
    } cases[] = {
        {{SIM_73KV, "--sim-scenario", scenario}, "escape.toml:1: ?[2J: unknown key"},
        {{SIM_73KV, "--sim-\x1b[2J"}, "unknown option --sim-?[2J"},
    };
    for (const auto& c : cases) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const auto run = test::RunExecutable(c.argv, {out[1], out[0], "", "", std::string::npos, out[1]});
        ::close(out[1]);
        EXPECT_FALSE(run.Exited(0)) << c.told;
        std::string told = run.output;  // broken where it would pass the 80 columns
        std::replace(told.begin(), told.end(), '\n', ' ');
        EXPECT_NE(told.find(c.told), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << c.told;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    }
}

// A channel named on the command line is searched for as on the real PC:
// on the demo's PC nothing sits at those ports, and its positions are
// listed as not there.
TEST(SimExecutable, ProbesAChannelNamedOnTheCommandLine) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const auto run = test::RunExecutable({SIM_73KV, "--sim-fast", "--channel", "0x1e8,0x3ee"},
                                         {out[1], out[0], "", "", std::string::npos, out[1]});
    ::close(out[1]);
    EXPECT_TRUE(run.Exited(241)) << "wait status " << run.waitStatus << run.output;
    EXPECT_NE(run.output.find("4 : 0x1E8  Master :  Doesn't exist"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Please Choice 0,1,2,3,4,5 to flash"), std::string::npos) << run.output;
}

// The demo drive's chip starts with old firmware: the backup is that, and
// the run then writes the image.
TEST_F(SimExecutableFiles, TheBackupIsARealFileOfTheChipBeforeTheRun) {
    ASSERT_FALSE(folder.empty());
    const std::string backup = folder + "/old.bin";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const auto run = test::RunExecutable({SIM_73KV, "--sim-fast", "--backup", backup}, {out[1], out[0], kChoicePrompt, "2"});
    ::close(out[1]);
    EXPECT_TRUE(run.Exited(0)) << "wait status " << run.waitStatus << run.output;
    EXPECT_NE(run.output.find("\rReading.....100%\nFlash contents saved.\nErasing....."), std::string::npos);
    std::ifstream in(backup, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 0x10000u);
    for (std::uint32_t a = 0; a < bytes.size(); ++a) {
        ASSERT_EQ(static_cast<std::uint8_t>(bytes[a]), sim::OldFirmwareByte(a)) << a;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

// A file size limit below the backup's size: the write fails like a full
// disk's (code 4), before anything is erased, and leaves no file behind.
TEST_F(SimExecutableFiles, ABackupPastTheFileSizeLimitFailsAndLeavesNothing) {
    ASSERT_FALSE(folder.empty());
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const auto run = test::RunExecutable(
        {"/bin/sh", "-c", "ulimit -f 8 && exec \"$0\" \"$@\"", SIM_73KV, "--sim-fast", "--backup", folder + "/old.bin"},
        {out[1], out[0], kChoicePrompt, "2"});
    ::close(out[1]);
    EXPECT_TRUE(run.Exited(251)) << "wait status " << run.waitStatus << run.output;
    EXPECT_NE(run.output.find(">>>ERR:fail to write output file!"), std::string::npos);
    EXPECT_EQ(run.output.find("Erasing"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// What the user must be told beyond the screen comes on standard error once
// the terminal is back to its own colours and on a line of its own.
TEST_F(SimExecutableFiles, OnATerminalTheNoteFollowsTheScreen) {
    ::unsetenv("NO_COLOR");
    const std::string backup = folder + "/taken.bin";
    std::ofstream(backup) << "someone else's";
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    pty.RawOutput();
    const auto run = test::RunExecutable({SIM_73KV, "--sim-fast", "--backup", backup},
                                         {pty.Slave(), ::dup(pty.Master()), "", "", std::string::npos, pty.Slave()});
    EXPECT_TRUE(run.Exited(253)) << "wait status " << run.waitStatus;
    const std::string note = "73KV: cannot create " + backup + ": the file exists already\n";
    ASSERT_GE(run.output.size(), note.size());
    EXPECT_EQ(run.output.substr(run.output.size() - note.size()), note);
    const std::string before = run.output.substr(0, run.output.size() - note.size());
    EXPECT_NE(before.find(">>>ERR:fail to open output file!"), std::string::npos);
    EXPECT_EQ(before.substr(before.size() - 10), "\x1b[0m\x1b[?25h") << "the colours reset last, then the note";
}

}  // namespace
