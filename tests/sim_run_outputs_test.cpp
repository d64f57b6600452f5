// The files a scenario has the simulated PC write, against a folder that
// holds links and files already: nothing is followed, nothing replaced, and
// nothing made before the run starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/run_outputs.h"
#include "support/executable_run.h"

namespace {

std::string Contents(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look alike here. Links are followed.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The run's current directory, "run", beside a folder it must not reach
// ("elsewhere", with a file that must stay as it is); the test runs in it.
class RunOutputsFolder : public ::testing::Test {
protected:
    // mkdtemp writes the name it chose over the X's in pattern. When it fails, root_ stays empty;
    // each test asserts on that first, since a constructor cannot use the fatal assertions itself.
    RunOutputsFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "run-outputs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        std::filesystem::create_directories(root_ / "run" / "out");
        std::filesystem::create_directories(Elsewhere());
        std::ofstream(Elsewhere() / "kept.bin") << "kept";
        // Saved before the change, for the destructor to go back to. The current directory belongs
        // to the whole process, so later tests would otherwise start in a removed folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "run");
    }
    ~RunOutputsFolder() override {
        std::error_code ignored;
        if (root_.empty()) return;
        // Leaves the folder before it is removed. The error_code overloads keep a failed clean-up
        // from throwing out of a destructor, and remove_all takes away a link itself, not what it
        // points to.
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path Elsewhere() const { return root_ / "elsewhere"; }

    // Empty as long as no folder was made, in which case the destructor has nothing to undo.
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

// One pair of output paths that Check must refuse, relative to "run"; an empty path asks for no
// such output.
struct Planted {
    const char* what;
    const char* flash;
    const char* trace;
    const char* message;  // a part of it
};
// GoogleTest finds this by its name and prints the case as its description instead of as raw
// bytes.
void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.what; }

class PlantedOutput : public RunOutputsFolder, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedOutput, IsRefusedBeforeTheRunAndLeftAsItWas) {
    ASSERT_FALSE(root_.empty());
    // All the obstacles are set up for each case, and the parameter picks the one to run into.
    // "dangling.bin" points to a file that does not exist, so writing through it would create
    // new.bin in the other folder.
    std::filesystem::create_directory_symlink(Elsewhere(), "linked");
    std::filesystem::create_symlink(Elsewhere() / "kept.bin", "trace.txt");
    std::filesystem::create_symlink(Elsewhere() / "new.bin", "dangling.bin");
    std::ofstream("out/flash.bin") << "earlier run";

    const Planted& p = GetParam();
    sim::RunOutputs outputs;
    const std::string failed = outputs.Check({p.flash, 2, p.trace, ""});
    EXPECT_NE(failed.find(p.message), std::string::npos) << failed;
    // Each check matches one way of going wrong: writing through the trace link, replacing the
    // earlier file, creating the target of the dangling link, or passing through the linked
    // folder.
    EXPECT_EQ(Contents(Elsewhere() / "kept.bin"), "kept");
    EXPECT_EQ(Contents("out/flash.bin"), "earlier run");
    EXPECT_FALSE(std::filesystem::exists(Elsewhere() / "new.bin"));
    EXPECT_FALSE(std::filesystem::exists(Elsewhere() / "flash.bin"));
}

// In "second file refused" the flash path is acceptable by itself, so the refusal has to come from
// the trace path.
INSTANTIATE_TEST_SUITE_P(
    , PlantedOutput,
    ::testing::Values(
        Planted{"folder that is a link", "linked/flash.bin", "",
                "cannot create linked/flash.bin: linked is a symbolic link"},
        Planted{"file that is a link", "", "trace.txt", "cannot create trace.txt: it exists already"},
        Planted{"link to nothing yet", "dangling.bin", "", "cannot create dangling.bin: it exists already"},
        Planted{"file of an earlier run", "out/flash.bin", "", "cannot create out/flash.bin: it exists already"},
        Planted{"second file refused", "new.bin", "linked/trace.txt", "cannot create linked/trace.txt"},
        Planted{"missing folder", "none/flash.bin", "", "cannot create none/flash.bin: none: No such file"}),
    [](const auto& info) {
        // A test name may hold letters, digits and underscores only, so "file that is a link"
        // becomes "file_that_is_a_link".
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(RunOutputsFolder, FilesAreMadeAsTheRunStartsAndWrittenAsItEnds) {
    ASSERT_FALSE(root_.empty());
    sim::RunOutputs outputs;
    // The "." in the path is accepted and leads to the same folder as "out/flash.bin".
    ASSERT_EQ(outputs.Check({"out/./flash.bin", 2, "trace.txt", ""}), "");
    EXPECT_FALSE(std::filesystem::exists("out/flash.bin")) << "nothing before the run";
    EXPECT_FALSE(std::filesystem::exists("new.bin"));

    // The folder the check reached is the one written in, even if a link
    // takes its name meanwhile.
    std::filesystem::rename("out", "out-was");
    // From here on the name "out" leads to the other folder. Were Create to look the path up
    // again, flash.bin would land there instead of in "out-was".
    std::filesystem::create_directory_symlink(Elsewhere(), "out");
    ASSERT_EQ(outputs.Create(), "");
    sim::Pc pc(sim::DefaultPcSetup(sim::DemoChip()));
    // One read through the bus that outputs hands out gives the trace a line to look for; Finish
    // then completes the files.
    outputs.Bus(pc.machine).In8(0x1F7);
    outputs.Finish(pc);

    // A missing file would read as size 0, so the full chip size proves both the place and the
    // content.
    EXPECT_EQ(Contents("out-was/flash.bin").size(), sim::kChipBytes);
    EXPECT_FALSE(std::filesystem::exists(Elsewhere() / "flash.bin"));
    EXPECT_NE(Contents("trace.txt").find("in8   1F7"), std::string::npos) << Contents("trace.txt");
}

TEST_F(RunOutputsFolder, AFileThatAppearsAfterTheCheckIsNotReplacedAndTheRunDoesNotStart) {
    ASSERT_FALSE(root_.empty());
    sim::RunOutputs outputs;
    ASSERT_EQ(outputs.Check({"flash.bin", 2, "trace.txt", ""}), "");
    // The name was free during Check and is taken before Create, which therefore has to notice the
    // link by itself.
    std::filesystem::create_symlink(Elsewhere() / "kept.bin", "trace.txt");
    EXPECT_EQ(outputs.Create(), "cannot create trace.txt: it exists already");
    EXPECT_EQ(Contents(Elsewhere() / "kept.bin"), "kept");
    // Nothing is wrong with the flash path; the refused trace alone must be enough to leave no
    // flash file either.
    EXPECT_FALSE(std::filesystem::exists("flash.bin")) << "nothing left of a run that does not start";
}

// As a user meets it: the run does not start, and says why.
TEST_F(RunOutputsFolder, TheSimulatedPcRefusesAScenarioWhoseTraceIsALink) {
    ASSERT_FALSE(root_.empty());
    // The relative names work because the child process inherits the fixture's current directory.
    std::ofstream("links.toml") << "[output]\ntrace = \"trace.txt\"\n";
    std::filesystem::create_symlink(Elsewhere() / "kept.bin", "trace.txt");
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    // Standard error gets a pipe of its own, so that the screen output can be checked to be empty
    // while the note is read separately. The empty prompt ends the program's input at once.
    const auto run = test::RunExecutable({SIM_73KV, "--sim-scenario", "links.toml", "--sim-fast"},
                                         {out[1], out[0], "", "", std::string::npos, err[1]});
    ::close(out[1]);
    ::close(err[1]);
    // The last byte is kept as a terminator. With the program ended and the write end closed here,
    // the read returns 0 rather than waits if nothing was said; the note is then empty and the
    // assertion on its line end fails.
    char said[200] = {};
    const ssize_t n = ::read(err[0], said, sizeof said - 1);
    ::close(err[0]);
    EXPECT_TRUE(run.Exited(73)) << "wait status " << run.waitStatus;
    EXPECT_EQ(run.output, "") << "nothing ran";
    // The note is broken at spaces to the terminal's width, after the
    // program's path, whose length is the build folder's.
    std::string note(said, n > 0 ? static_cast<std::size_t>(n) : 0);
    ASSERT_TRUE(note.ends_with("\n")) << note;
    // The final line end turns into a space as well, which is why the expected text ends in one.
    std::replace(note.begin(), note.end(), '\n', ' ');
    EXPECT_TRUE(note.ends_with(": cannot create trace.txt: it exists already ")) << note;
    EXPECT_EQ(Contents(Elsewhere() / "kept.bin"), "kept");
}

}  // namespace
