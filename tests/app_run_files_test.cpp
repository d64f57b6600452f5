// No two of a run's files are one file, however the command line spells
// them: the run is refused before anything is done.
#include <gtest/gtest.h>

#include "app/entry.h"
#include "app/run_files.h"
#include "sim/sim_file_store.h"

namespace {

TEST(RunFiles, TwoNamesOfOneFileRefuseTheCommandLine) {
    using Identity = platform::FileStore::Identity;
    // The refusal names the options in a fixed order, not as typed: "--trace ./r.bin --read r.bin"
    // is reported with --read first. Each text is searched for within the message, so it may be a
    // part of it.
    const struct {
        std::vector<std::string_view> args;
        const char* refusal;  // empty: accepted
    } cases[] = {
        {{"--image", "i.bin", "--log", "./i.bin"}, "--image i.bin and --log ./i.bin are the same file"},
        {{"--backup", "old.bin", "--log", "old.bin"}, "--backup old.bin and --log old.bin are the same"},
        {{"--read", "r.bin", "--log", "./r.bin"}, "--read r.bin and --log ./r.bin are the same file"},
        {{"--image", "i.bin", "--backup", "./i.bin"}, "--image i.bin and --backup ./i.bin are the same"},
        {{"--trace", "./r.bin", "--read", "r.bin"}, "--read r.bin and --trace ./r.bin are the same file"},
        {{"--log", "i.bin", "--trace", "./i.bin"}, "--log i.bin and --trace ./i.bin are the same file"},
        {{"--image", "i.bin", "--backup", "old.bin", "--log", "shop.log", "--trace", "run.trace"}, ""},
    };
    for (const auto& c : cases) {
        // Only names listed here have an identity. old.bin has none, so using it twice is refused
        // for its equal spelling; in the last case several names without identity must not count
        // as one file.
        sim::SimFileStore files;
        // An image and its other spelling; a read file not yet made, twice.
        files.identities = {{"i.bin", Identity{1, 10, {}}},
                            {"./i.bin", Identity{1, 10, {}}},
                            {"r.bin", Identity{1, 2, "r.bin"}},
                            {"./r.bin", Identity{1, 2, "r.bin"}}};
        std::vector<std::string_view> args = c.args;
        // The program's own name comes first, as in a real argument list.
        args.insert(args.begin(), "73KV");
        const app::Preflight preflight = app::CheckCommandLine({app::kImagePlaceholder, {}}, args, files);
        // An accepted command line leaves no exit status, which lets the run go on.
        if (*c.refusal == '\0') {
            EXPECT_FALSE(preflight.exitStatus) << preflight.stderrText;
            continue;
        }
        EXPECT_EQ(preflight.exitStatus, app::kExitUsage) << c.refusal;
        EXPECT_NE(preflight.stderrText.find(c.refusal), std::string::npos) << preflight.stderrText;
        // The user must also be told that the refusal came before any work.
        EXPECT_NE(preflight.stderrText.find("Nothing was done"), std::string::npos) << preflight.stderrText;
    }
}

}  // namespace
