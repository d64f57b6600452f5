// The run's files as the simulated-PC 73KV is given them: two names of one
// file, by any spelling, link or hard link, refuse the run before anything
// is touched, the program's files and the simulated PC's alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/executable_run.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kSameFileScenario = std::string(EXAMPLES_DIR) + "/default.toml";

// Protected inheritance lets the test bodies call Path and Contents directly; googletest builds a
// new fixture object for each test.
class SimRunFiles : public ::testing::Test, protected test::TemporaryFolder {
protected:
    SimRunFiles() : TemporaryFolder("flasher-same") {}
};

TEST_F(SimRunFiles, TwoNamesOfOneFileRefuseTheRunWithNothingTouched) {
    // Known, non-empty contents, so that truncating, overwriting or appending to the image shows
    // up in the comparison after each case.
    const std::string image(1024, '\x5A');
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program runs.
    std::ofstream(Path("i.bin"), std::ios::binary) << image;
    std::ofstream(Path("shop.log")) << "";
    // The two names share no spelling, so comparing paths as text cannot match them. The link
    // needs i.bin to exist first.
    fs::create_hard_link(Path("i.bin"), Path("hard.log"));
    // Each case is option, path, option, path. The names old.bin and r.bin have no file yet, and
    // gone/x lacks even its folder, so a match there cannot rest on looking up an existing file.
    const struct {
        std::vector<std::string> words;
    } cases[] = {
        {{"--image", Path("i.bin"), "--log", Path("i.bin")}},
        {{"--image", Path("i.bin"), "--log", Path("./i.bin")}},
        {{"--image", Path("i.bin"), "--log", Path("hard.log")}},
        {{"--backup", Path("old.bin"), "--log", Path("./old.bin")}},
        {{"--read", Path("r.bin"), "--log", Path("./r.bin")}},
        {{"--backup", Path("gone/x"), "--log", Path("gone/x")}},
        {{"--sim-screenshot", Path("shop.log"), "--log", Path("./shop.log")}},
        {{"--sim-screenshot", Path("i.bin"), "--image", Path("./i.bin")}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {SIM_73KV, "--sim-scenario", kSameFileScenario, "--sim-fast"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const test::ExecutableRun run = test::RunExecutable(words, {out[1], out[0], "", "", std::string::npos, out[1]});
        ::close(out[1]);
        const std::string what = c.words[0] + " " + c.words[2];
        EXPECT_TRUE(run.Exited(64)) << what << "\n" << run.output;
        EXPECT_NE(run.output.find("are the same file"), std::string::npos) << what << "\n" << run.output;
        EXPECT_EQ(run.output.find("Check IDE"), std::string::npos) << what << ": no drive search";
        EXPECT_EQ(Contents("i.bin"), image) << what;
        EXPECT_EQ(Contents("shop.log"), "") << what;
        // The folder is shared by all cases, so anything created by one would also fail those
        // after it.
        for (const char* made : {"old.bin", "r.bin", "gone"}) EXPECT_FALSE(fs::exists(Path(made))) << what;
    }
}

}  // namespace
