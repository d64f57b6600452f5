// Program names and command lines as a user may start the program: what
// runs, and with which banner, or what is said instead of a run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

// Runs the whole program once for each row of a table and compares exit status, screen, standard
// streams and files with what the row expects. The table at the end supplies the words, the
// program's own name first; one parameterised test builds a fresh simulated PC, runs them through
// RunProgramOn and then branches on the expected Shown value. RunProgramOn turns an exit from deep
// inside the program into a status too, so both ways of ending are checked against the same field.
// No PC is shared between rows, so they can run in any order.
enum class Banner : std::uint8_t { None, Short, Large };
// What the user sees: the screen of a run, or one text on standard output
// or standard error and nothing on the screen.
enum class Shown : std::uint8_t { Run, FileNameError, Usage, Stdout };

// The last two fields have defaults, so a row for an ordinary run that saves nothing can stop
// after its banner.
struct CommandLineCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // The first word is the program name as typed. The list may be empty, which stands for a start
    // without even a name.
    std::vector<std::string> words;
    int status;
    // Compared only when shown is Run; the other outcomes leave the test before the banner checks,
    // and their rows say None.
    Banner banner;
    Shown shown = Shown::Run;
    const char* savedFile = nullptr;  // the chip's 64 KiB window saved there
};
// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. Without it a failure would print the case as raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLines : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLines, NameCheckAndBannerOption) {
    const CommandLineCase& c = GetParam();
    sim::Pc pc(sim::DefaultPcSetup(sim::PlainFlashChip(0xBF, 0xB5, sim::PlainFlash::Programming::Byte)));
    pc.trace.SetRecording(false);
    // Must outlive the run: the FirmwareImage made from it points into this object's size text.
    const test::TestImage image(128);
    const test::ProgramRun run = test::RunProgramOn(pc, image.Image(), c.words);
    // An EXPECT rather than an ASSERT, so that a wrong status still lets the checks below report
    // what the user saw.
    EXPECT_EQ(run.status, c.status);
    const std::string& screen = pc.screen.Transcript();
    // Holds for all three outcomes without a run: the program must have decided before it drew on
    // the screen, took memory from the heap or created a file.
    if (c.shown != Shown::Run) {
        EXPECT_TRUE(screen.empty());
        EXPECT_EQ(pc.heap.Allocations(), 0);
        EXPECT_TRUE(pc.files.files.empty());
    }
    // Each case but Run returns from the test, because the checks after the switch would not fit
    // it: they want standard output empty, for example, which a wrong name or --help fills.
    switch (c.shown) {
        case Shown::FileNameError:
            // The whole text is compared, newlines included, while the usage and help cases below
            // look only for a fragment and so allow their wording to change.
            EXPECT_EQ(pc.process.Stdout(), "\nError FileName!!!\n");
            EXPECT_TRUE(pc.process.Stderr().empty());
            return;
        case Shown::Usage:
            EXPECT_TRUE(pc.process.Stdout().empty());
            EXPECT_NE(pc.process.Stderr().find("73KV --help"), std::string::npos) << pc.process.Stderr();
            return;
        case Shown::Stdout:
            EXPECT_NE(pc.process.Stdout().find("73KV"), std::string::npos);
            EXPECT_TRUE(pc.process.Stderr().empty());
            return;
        case Shown::Run: break;
    }
    EXPECT_TRUE(pc.process.Stdout().empty());
    if (c.savedFile != nullptr) {
        // An ASSERT, because at() on the next line throws when the file is absent.
        ASSERT_EQ(pc.files.files.count(c.savedFile), 1u) << c.savedFile;
        EXPECT_EQ(pc.files.files.at(c.savedFile).size(), 65536u);
    } else {
        // A run that was not asked to save anything must leave no file behind.
        EXPECT_TRUE(pc.files.files.empty());
    }
    // Each banner is recognised by a piece of its text, and both are looked for every time. A
    // Large row therefore also fails if the short banner appears, and a None row such as verify,
    // which ends with 245, fails on either.
    const bool large = screen.find("PPPPPPPPPPP") != std::string::npos;
    const bool small = screen.find("\nP A S S !\n") != std::string::npos;
    EXPECT_EQ(large, c.banner == Banner::Large);
    EXPECT_EQ(small, c.banner == Banner::Short);
}

// 5002 characters with its slashes. With 73KV after it the name is still accepted, so the length
// of a directory must not matter.
const std::string kLongDirectory = "/" + std::string(5000, 'd') + "/";
// Serves as a program name, as a plain argument and, after two dashes, as an option. The plain
// argument has no slash, so its row expects the short banner although the word starts with the
// letter of /F.
const std::string kLongWord = std::string(100'000, 'F');

// The rows pin three rules. Only the part after the last slash, backslash or drive colon is the
// name, in either case and with at most one extension: 73KV. passes, 73KV.tar.gz does not. The
// name is judged before the options, so 74KV --help gives the name error. Words with two dashes
// are checked strictly and end with 64 when wrong, while other unknown words are ignored; /F
// counts only if no other plain word stands beside it, so /F /F gives the short banner but
// --backup b.bin /F the large one.
INSTANTIATE_TEST_SUITE_P(
    Sweep, CommandLines,
    ::testing::Values(
        CommandLineCase{"plain", {"73KV"}, 0, Banner::Short}, CommandLineCase{"lower_case", {"73kv"}, 0, Banner::Short},
        CommandLineCase{"mixed_case_with_extension", {"73kV.Exe"}, 0, Banner::Short},
        CommandLineCase{"dos_drive_and_directory", {"C:\\TOOLS\\73KV.EXE"}, 0, Banner::Short},
        CommandLineCase{"dos_drive_only", {"A:73KV.COM"}, 0, Banner::Short},
        CommandLineCase{"unix_directory", {"/usr/local/sbin/73KV"}, 0, Banner::Short},
        CommandLineCase{"relative_directory", {"./73KV"}, 0, Banner::Short},
        CommandLineCase{"two_extensions", {"73KV.tar.gz"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"only_an_extension", {"73KV."}, 0, Banner::Short},
        CommandLineCase{"name_with_suffix", {"73KV1"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"name_with_prefix", {"X73KV.EXE"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"directory_named_73kv", {"C:\\73KV\\FLASH.EXE"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"empty_word_0", {""}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"no_words", {}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"directory_ending_in_slash", {"/usr/bin/"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"dos_directory_ending_in_backslash", {"C:\\73KV\\"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"very_long_directory", {kLongDirectory + "73KV"}, 0, Banner::Short},
        CommandLineCase{"very_long_name", {kLongDirectory + kLongWord}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"non_ascii_extension", {"73KV.\xc3\xa9x\xe9"}, 0, Banner::Short},
        CommandLineCase{"non_ascii_name", {"73K\xd6"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"non_ascii_directory", {"/\xff\xfe/73KV"}, 0, Banner::Short},
        CommandLineCase{"byte_0x80_after_name", {"73KV\x80"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"large_banners", {"73KV", "/F"}, 0, Banner::Large},
        CommandLineCase{"large_banners_lower_case", {"73KV", "/f"}, 0, Banner::Large},
        CommandLineCase{"option_twice", {"73KV", "/F", "/F"}, 0, Banner::Short},
        CommandLineCase{"option_with_more", {"73KV", "/FX"}, 0, Banner::Short},
        CommandLineCase{"option_with_a_space", {"73KV", "/F "}, 0, Banner::Short},
        CommandLineCase{"dash_option", {"73KV", "-F"}, 0, Banner::Short},
        CommandLineCase{"backslash_option", {"73KV", "\\F"}, 0, Banner::Short},
        CommandLineCase{"other_argument", {"73KV", "x"}, 0, Banner::Short},
        CommandLineCase{"empty_argument", {"73KV", ""}, 0, Banner::Short},
        CommandLineCase{"very_long_argument", {"73KV", kLongWord}, 0, Banner::Short},
        CommandLineCase{"non_ascii_argument", {"73KV", "/\xc6"}, 0, Banner::Short},
        CommandLineCase{"option_after_another_word", {"73KV", "x", "/F"}, 0, Banner::Short},
        CommandLineCase{"option_on_a_wrong_name", {"74KV", "/F"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"help", {"73KV", "--help"}, 0, Banner::None, Shown::Stdout},
        CommandLineCase{"version", {"73kv.exe", "--version"}, 0, Banner::None, Shown::Stdout},
        CommandLineCase{"help_on_a_wrong_name", {"74KV", "--help"}, 1, Banner::None, Shown::FileNameError},
        CommandLineCase{"misspelt_option", {"73KV", "--verfy"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"option_in_capitals", {"73KV", "--VERIFY"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"bare_dashes", {"73KV", "--"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"backup_without_file", {"73KV", "--backup"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"read_with_an_option_for_file", {"73KV", "--read", "--verify"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"option_given_twice", {"73KV", "--verify", "--verify"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"read_with_verify", {"73KV", "--read", "r.bin", "--verify"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{
            "verify_with_backup", {"73KV", "--verify", "--backup", "b.bin"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"help_with_another_option", {"73KV", "--help", "--verify"}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"very_long_option", {"73KV", "--" + kLongWord}, 64, Banner::None, Shown::Usage},
        CommandLineCase{"non_ascii_option", {"73KV", "--\xe9"}, 64, Banner::None, Shown::Usage},
        // The erased chip differs from the image at its first byte.
        CommandLineCase{"verify", {"73KV", "--verify"}, 245, Banner::None},
        CommandLineCase{"read", {"73KV", "--read", "r.bin"}, 0, Banner::Short, Shown::Run, "r.bin"},
        CommandLineCase{"backup_then_upgrade", {"73KV", "--backup", "b.bin"}, 0, Banner::Short, Shown::Run, "b.bin"},
        CommandLineCase{
            "backup_with_large_banners", {"73KV", "--backup", "b.bin", "/F"}, 0, Banner::Large, Shown::Run, "b.bin"},
        CommandLineCase{
            "large_banners_before_an_option", {"73KV", "/f", "--read", "r.bin"}, 0, Banner::Large, Shown::Run, "r.bin"},
        CommandLineCase{"image_file_missing", {"73KV", "--image", "none.bin"}, 252, Banner::None},
        CommandLineCase{
            "file_named_like_the_program", {"73KV", "--read", "73KV"}, 0, Banner::Short, Shown::Run, "73KV"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
