// --trace and --sim-replay as a user runs them: the simulated PC's 73KV
// records a run, and replays it, a trace cut off, a damaged one and a file
// that is no trace, each with its status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/executable_run.h"
#include "support/temporary_folder.h"

namespace {

// Runs the simulated 73KV executable as a child process to check that a recorded trace replays to
// the same result, and that unusable traces and conflicting outputs are refused with a status and
// a message. One temporary folder holds the traces, the outputs and the captured standard error.
// The first run must succeed in recording, since the replay, the cut and damaged copies and the
// table of refusals are built from its trace. RunSim pairs a child's exit and output with its
// error text, and the last checks confirm that the refused runs left existing files alone.
struct Ran {
    test::ExecutableRun run;
    std::string errors;
};

// The simulated PC's 73KV with words, its standard error kept in folder.
Ran RunSim(const test::TemporaryFolder& folder, std::vector<std::string> words) {
    words.insert(words.begin(), SIM_73KV);
    int out[2];
    if (::pipe(out) != 0) return {};
    const std::string errPath = folder.Path("stderr");
    // O_TRUNC empties the file that earlier runs in the same folder wrote, so a message from one
    // case can't satisfy the next.
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    test::ExecutableIo io{out[1], out[0], "", ""};
    io.errFd = err;
    Ran ran{test::RunExecutable(words, io), {}};
    ::close(out[1]);
    ::close(err);
    ran.errors = folder.Contents("stderr");
    // The expected phrases are written with spaces, so a message broken over lines between two
    // words still matches.
    std::replace(ran.errors.begin(), ran.errors.end(), '\n', ' ');
    return ran;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a child opens it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(SimReplayExecutable, ARecordedRunReplaysAndATraceThatIsNotWholeTellsWhatIsWrong) {
    test::TemporaryFolder folder("trace-executable");
    const std::string trace = folder.Path("run.trace");
    const Ran recorded = RunSim(folder, {"--sim-scenario", EXAMPLES_DIR "/verify-fails-at-28-percent.toml", "--sim-fast",
                                         "--trace", trace});
    ASSERT_TRUE(recorded.run.Exited(245)) << recorded.errors;

    const std::string text = folder.Path("accesses.txt");
    const Ran replayed = RunSim(folder, {"--sim-replay", trace, "--sim-text-trace", text});
    EXPECT_TRUE(replayed.run.Exited(245)) << replayed.errors;
    EXPECT_EQ(replayed.run.output, recorded.run.output);
    // The accesses as a scenario's trace output writes them.
    const std::string accesses = folder.Contents("accesses.txt");
    // rfind from position 0 can match only at the very start, so this tests a prefix: the heading
    // must open the file.
    EXPECT_EQ(accesses.rfind("# simulated time (us), access, port, value (hex)", 0), 0u);
    EXPECT_NE(accesses.find(" out8  176 B0"), std::string::npos);

    // Kept in memory both as the source of the spoiled copies and as the reference for the
    // comparison after the refusals.
    const std::string bytes = folder.Contents("run.trace");
    // Multiplying first matters in integer arithmetic: 1000 bytes give 3000 / 5 = 600, whereas 3 /
    // 5 alone would be 0.
    WriteFile(folder.Path("cut.trace"), bytes.substr(0, bytes.size() * 3 / 5));
    std::string damaged = bytes;
    // Flips one bit of the middle byte and keeps the length, so the file is damaged without being
    // cut off; 0x41 would become 0x51.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x10);
    WriteFile(folder.Path("damaged.trace"), damaged);
    WriteFile(folder.Path("notes.txt"), "not a trace\n");
    WriteFile(folder.Path("empty.trace"), "");
    // The length 4 keeps the zero byte, at which a plain C string would end.
    WriteFile(folder.Path("run.trace.gz"), std::string("\x1F\x8B\x08\x00", 4) + "packed");
    // Expected statuses: 76 for a trace that ends early, 65 for one that can't be read as a trace,
    // 64 for arguments that conflict, 73 for an output that can't be created.
    const struct {
        const char* what;
        std::vector<std::string> words;
        int status;
        std::string error;
    } cases[] = {
        {"cut off", {"--sim-replay", folder.Path("cut.trace")}, 76, "it was cut off"},
        {"damaged", {"--sim-replay", folder.Path("damaged.trace")}, 65, "it is damaged after byte"},
        {"no trace", {"--sim-replay", folder.Path("notes.txt")}, 65, "it is not a trace"},
        {"empty: killed before its first frame", {"--sim-replay", folder.Path("empty.trace")}, 76,
         "it was cut off before its first frame was written"},
        {"packed", {"--sim-replay", folder.Path("run.trace.gz")}, 65, "it is a gzip file, not a trace"},
        {"missing", {"--sim-replay", folder.Path("missing.trace")}, 65, "No such file"},
        {"a picture over the trace", {"--sim-replay", trace, "--sim-screenshot", trace}, 64, "are the same file"},
        {"a picture over the trace through a link", {"--sim-replay", trace, "--sim-screenshot", folder.Path("link.svg")},
         64, "are the same file"},
        {"a text over the trace", {"--sim-replay", trace, "--sim-text-trace", folder.Path("./run.trace")}, 64,
         "are the same file"},
        {"a picture over another file", {"--sim-replay", trace, "--sim-screenshot", folder.Path("shop.log")}, 73,
         "cannot create " + folder.Path("shop.log") + ": it exists already"},
        {"a picture through a link to a new file", {"--sim-replay", trace, "--sim-screenshot", folder.Path("away.svg")},
         73, "away.svg: it exists already"},
        {"a text over another file", {"--sim-replay", trace, "--sim-text-trace", folder.Path("shop.log")}, 73,
         "shop.log: it exists already"},
        {"a text in no folder", {"--sim-replay", trace, "--sim-text-trace", folder.Path("none/run.txt")}, 73,
         "its folder: No such file"},
        {"a word of the program besides", {"--sim-replay", trace, "/F"}, 64, "the trace's own command line"},
        {"a scenario besides", {"--sim-replay", trace, "--sim-scenario", EXAMPLES_DIR "/esc.toml"}, 64,
         "the trace's own command line"},
    };
    // Must exist before the loop: the path differs from the trace's but resolves to it, so the
    // case expects 64, not 73.
    std::filesystem::create_symlink(trace, folder.Path("link.svg"));
    WriteFile(folder.Path("shop.log"), "records\n");
    // This link dangles, as its target is never created; the name must still count as taken.
    std::filesystem::create_symlink(folder.Path("elsewhere.svg"), folder.Path("away.svg"));
    for (const auto& c : cases) {
        const Ran ran = RunSim(folder, c.words);
        EXPECT_TRUE(ran.run.Exited(c.status)) << c.what << ": wait status " << ran.run.waitStatus;
        EXPECT_NE(ran.errors.find(c.error), std::string::npos) << c.what << ": " << ran.errors;
    }
    EXPECT_EQ(folder.Contents("run.trace"), bytes);
    EXPECT_EQ(folder.Contents("shop.log"), "records\n");
    // A picture written through the dangling link would have appeared here.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("elsewhere.svg")));
}

}  // namespace
