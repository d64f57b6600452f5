// The service log as the simulated-PC 73KV writes it to a real file: runs
// append, a run killed during the write leaves its start record alone, and
// --history lists what the file holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/executable_run.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kScenario = std::string(EXAMPLES_DIR) + "/default.toml";

// GoogleTest builds a new fixture object for each test, so no test finds a log that another one
// left behind. Path and Contents, which the tests use to name and read files, come from the
// TemporaryFolder base.
class SimServiceLogFile : public ::testing::Test, protected test::TemporaryFolder {
protected:
    SimServiceLogFile() : TemporaryFolder("flasher-runs") {}

    // The run's screen goes to a pipe that is read to its end.
    test::ExecutableRun Run(std::vector<std::string> words) const {
        // The program's path goes in front because RunExecutable takes the first word as the file
        // to execute. The list is passed by value, so the caller's words stay as they were.
        words.insert(words.begin(), SIM_73KV);
        int out[2];
        // A default ExecutableRun has waitStatus -1, which Exited matches with no status, so a
        // failed pipe fails the test that checks the run.
        if (::pipe(out) != 0) return {};
        // The write end serves as both standard output and standard error, so error messages land
        // in output too. This process holds that end open during the run, so the child's exit
        // brings no end of file; RunExecutable notices the exit through waitpid and then drains
        // what is left. It closes the read end itself, which leaves only the write end to close
        // here.
        const test::ExecutableRun run = test::RunExecutable(words, {out[1], out[0], "", "", std::string::npos, out[1]});
        ::close(out[1]);
        return run;
    }
};

TEST_F(SimServiceLogFile, RunsAppendAndNeverRewrite) {
    const std::string log = Path("shop.log");
    ASSERT_TRUE(Run({"--sim-scenario", kScenario, "--sim-fast", "--log", log, "--stick", "1A2B-3C4D"}).Exited(0));
    const std::string first = Contents("shop.log");
    ASSERT_TRUE(Run({"--sim-scenario", kScenario, "--sim-fast", "--log", log, "--verify"}).Exited(245));
    const std::string both = Contents("shop.log");
    // The log after the second run must begin with the exact bytes it held after the first; a
    // rewritten or shortened record would break the match.
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2);
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 3);  // a verify run changes nothing: its end alone

    const test::ExecutableRun history = Run({"--history", log});
    EXPECT_TRUE(history.Exited(0));
    EXPECT_NE(history.output.find(" PASS\n"), std::string::npos) << history.output;
    EXPECT_NE(history.output.find("verify flash failed!"), std::string::npos) << history.output;
    EXPECT_NE(history.output.find("  stick 1A2B-3C4D\n"), std::string::npos) << history.output;
    EXPECT_NE(history.output.find("  simulated PC\n"), std::string::npos) << history.output;
    // Three lines make two runs: the start and end of the first, and the lone end record of the
    // verify run, which still counts as a failed run.
    EXPECT_NE(history.output.find("2 runs: 1 passed, 1 failed, 0 stopped before any change, 0 cut off\n"),
              std::string::npos)
        << history.output;
}

// The service record's jq recipes (docs/service-record.md), as a user pastes them, on a log whose first run
// lost the end of its last line (the stick pulled during the append).
TEST_F(SimServiceLogFile, TheDocumentedRecipesReadALogThatEndsInPartOfALine) {
    if (std::system("command -v jq >/dev/null") != 0) GTEST_SKIP() << "jq is not installed";
    const std::string log = Path("run.log");
    ASSERT_TRUE(Run({"--sim-scenario", kScenario, "--sim-fast", "--log", log}).Exited(0));
    // Cutting 40 bytes takes the final newline too, so the next run appends to a file that ends in
    // the middle of a line.
    fs::resize_file(log, fs::file_size(log) - 40);
    ASSERT_TRUE(Run({"--sim-scenario", kScenario, "--sim-fast", "--log", log, "--verify"}).Exited(245));

    std::ifstream doc(std::string(EXAMPLES_DIR) + "/../docs/service-record.md");
    std::vector<std::string> recipes;
    bool inSection = false;
    for (std::string line; std::getline(doc, line);) {
        // Any line starting with # ends the section unless it is this very heading, so recipes
        // under a later heading or subheading are not picked up.
        if (line.rfind("#", 0) == 0) inSection = line == "## Reading a log with `jq`";
        if (inSection && line.rfind("    jq ", 0) == 0) recipes.push_back(line.substr(4));
    }
    // This has to stop the test, since found is indexed by recipe and holds three entries.
    ASSERT_EQ(recipes.size(), 3u);
    // What each recipe finds: the verify run's end; its failure; the first
    // run, which has its start record alone.
    const char* const found[] = {"verify flash failed!", "verify flash failed!", "\"run\""};
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        std::string command = recipes[i];
        // Only the last run.log in the recipe is replaced, 7 being the length of that name. The
        // single quotes keep the shell from splitting the path.
        command.replace(command.rfind("run.log"), 7, "'" + log + "'");
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
        // A zero status is required as well as the text, so a recipe that prints its match and
        // then fails on the broken line does not pass.
        EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << output;
        EXPECT_NE(output.find(found[i]), std::string::npos) << command << "\n" << output;
    }
}

TEST_F(SimServiceLogFile, ARunKilledDuringTheWriteShowsAsCutOff) {
    const std::string log = Path("shop.log");
    // Paced to real time, so that the write lasts seconds.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::execl(SIM_73KV, SIM_73KV, "--sim-scenario", kScenario.c_str(), "--log", log.c_str(), nullptr);
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    bool started = false;
    // Checks the file every 10 ms for up to 30 seconds, so the kill is timed from the start record
    // and not from the launch.
    for (int waitedMs = 0; waitedMs < 30'000 && !started; waitedMs += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started = Contents("shop.log").find("\"record\":\"start\"") != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the erase or the write
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked only after the kill and the waitpid, so a failure here leaves no child running.
    ASSERT_TRUE(started);
    // False if the program ended by itself before the signal, in which case the log would show
    // nothing about a cut-off run.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string text = Contents("shop.log");
    // One newline means that the start record is complete and no end record followed it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;

    const test::ExecutableRun history = Run({"--history", log});
    EXPECT_TRUE(history.Exited(0));
    EXPECT_NE(history.output.find(" cut off\n"), std::string::npos) << history.output;
    EXPECT_NE(history.output.find("1 run: 0 passed, 0 failed, 0 stopped before any change, 1 cut off\n"),
              std::string::npos)
        << history.output;
}

TEST_F(SimServiceLogFile, ALogThatCannotBeMadeRefusesTheRunAndAFileThatIsNoLogIsNotListed) {
    const test::ExecutableRun refused =
        Run({"--sim-scenario", kScenario, "--sim-fast", "--log", Path("missing/shop.log")});
    EXPECT_TRUE(refused.Exited(253));
    EXPECT_NE(refused.output.find("cannot write the service record to"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find(Path("missing/shop.log") + ": No such file or directory"), std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("Check IDE"), std::string::npos) << "no drive search";
    EXPECT_FALSE(fs::exists(Path("missing")));

    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the program opens it.
    std::ofstream(Path("notes.txt")) << "not a log\n";
    const test::ExecutableRun notALog = Run({"--history", Path("notes.txt")});
    // A file that is not a log and a file that does not exist give different statuses, 67 here and
    // 66 below.
    EXPECT_TRUE(notALog.Exited(67));
    EXPECT_NE(notALog.output.find("it is not a log"), std::string::npos) << notALog.output;
    EXPECT_TRUE(Run({"--history", Path("none.log")}).Exited(66));
}

TEST_F(SimServiceLogFile, AScenarioLogBehindALinkedFolderIsRefusedBeforeTheRun) {
    fs::create_directory(Path("elsewhere"));
    fs::create_directory_symlink(Path("elsewhere"), Path("out"));
    std::ofstream(Path("linked.toml")) << "[output]\nlog = \"out/shop.log\"\n";
    const fs::path before = fs::current_path();
    // The scenario and the log path inside it are relative, and the child inherits this folder.
    // The working folder belongs to the whole test process, so it is put back before the checks.
    fs::current_path(Path(""));
    const test::ExecutableRun run = Run({"--sim-scenario", "linked.toml", "--sim-fast"});
    fs::current_path(before);
    EXPECT_TRUE(run.Exited(73)) << run.output;
    EXPECT_EQ(run.output.find("Check IDE"), std::string::npos) << "nothing ran";
    // The link's target is still empty, so no log was created through it.
    EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
}

}  // namespace
