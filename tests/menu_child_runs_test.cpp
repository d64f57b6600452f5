// The stick menu's runs as child processes, a shell in 73KV's place: the
// run's lock, which lives as long as the program does, and how a run's end
// and output come back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "stick/menu/linux/child_runs.h"
#include "tests/support/temporary_folder.h"

namespace menu_child_runs {

// A process the run leaves behind, as a 73KV goes on after its menu was
// killed, keeps the lock: no second run starts until it has ended.
TEST(MenuChildRuns, TheLockLivesAsLongAsTheProgramWhateverRanIt) {
    test::TemporaryFolder folder("child-runs");
    menu::ChildRuns runs(folder.Path("run.lock"), "/bin/sh");
    EXPECT_FALSE(runs.Busy());
    ASSERT_EQ(runs.Run(folder.Root(), {"-c", "sleep 30 & echo $! > left.pid"}), std::optional<int>(0));
    const pid_t left = std::stoi(folder.Contents("left.pid"));
    EXPECT_TRUE(runs.Busy());
    EXPECT_EQ(runs.Run(folder.Root(), {"-c", "touch second"}), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("second")));

    ASSERT_EQ(::kill(left, SIGKILL), 0);
    // The kernel lets the lock go once the process is gone.
    for (int tries = 0; tries < 500 && runs.Busy(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(runs.Busy());
    EXPECT_EQ(runs.Run(folder.Root(), {"-c", "touch second"}), std::optional<int>(0));
    EXPECT_TRUE(std::filesystem::exists(folder.Path("second")));
}

TEST(MenuChildRuns, ARunsEndIsItsStatusOrItsSignal) {
    test::TemporaryFolder folder("child-runs");
    menu::ChildRuns runs(folder.Path("run.lock"), "/bin/sh");
    struct Case {
        const char* script;
        int status;
    };
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 246", 246}, Case{"kill -TERM $$", 128 + SIGTERM},
                          Case{"kill -SEGV $$", 128 + SIGSEGV}}) {
        EXPECT_EQ(runs.Run(folder.Root(), {"-c", c.script}), std::optional<int>(c.status)) << c.script;
    }
    menu::ChildRuns missing(folder.Path("run.lock"), folder.Path("no-such-program"));
    EXPECT_EQ(missing.Run(folder.Root(), {}), std::optional<int>(127));
    // The output past its bound is read and dropped: the program is not left waiting.
    EXPECT_EQ(runs.Output(folder.Root(), {"-c", "printf abc; head -c 200000 /dev/zero"}, 3), "abc");
}

}  // namespace menu_child_runs
