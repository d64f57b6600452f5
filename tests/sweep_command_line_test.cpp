// Program names and command lines as a user may start the program: what
// runs, and with which banner.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

enum class Banner : std::uint8_t { None, Short, Large };

struct CommandLineCase {
    const char* name;
    std::vector<std::string> words;
    int status;
    Banner banner;
};
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class CommandLines : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLines, NameCheckAndBannerOption) {
    const CommandLineCase& c = GetParam();
    sim::Pc pc(sim::DefaultPcSetup(sim::PlainFlashChip(0xBF, 0xB5, sim::PlainFlash::Programming::Byte)));
    pc.trace.SetRecording(false);
    const test::TestImage image(128);
    const test::ProgramRun run = test::RunProgramOn(pc, image.Image(), c.words);
    EXPECT_EQ(run.status, c.status);
    const std::string& screen = pc.screen.Transcript();
    if (c.status == app::kExitFileName) {
        EXPECT_EQ(pc.process.Stdout(), "\nError FileName!!!\n");
        EXPECT_TRUE(screen.empty());
        EXPECT_EQ(pc.heap.Allocations(), 0);
        return;
    }
    EXPECT_TRUE(pc.process.Stdout().empty());
    const bool large = screen.find("PPPPPPPPPPP") != std::string::npos;
    const bool small = screen.find("\nP A S S !\n") != std::string::npos;
    EXPECT_EQ(large, c.banner == Banner::Large);
    EXPECT_EQ(small, c.banner == Banner::Short);
}

const std::string kLongDirectory = "/" + std::string(5000, 'd') + "/";
const std::string kLongWord = std::string(100'000, 'F');

INSTANTIATE_TEST_SUITE_P(
    Sweep, CommandLines,
    ::testing::Values(
        CommandLineCase{"plain", {"73KV"}, 0, Banner::Short},
        CommandLineCase{"lower_case", {"73kv"}, 0, Banner::Short},
        CommandLineCase{"mixed_case_with_extension", {"73kV.Exe"}, 0, Banner::Short},
        CommandLineCase{"dos_drive_and_directory", {"C:\\TOOLS\\73KV.EXE"}, 0, Banner::Short},
        CommandLineCase{"dos_drive_only", {"A:73KV.COM"}, 0, Banner::Short},
        CommandLineCase{"unix_directory", {"/usr/local/sbin/73KV"}, 0, Banner::Short},
        CommandLineCase{"relative_directory", {"./73KV"}, 0, Banner::Short},
        CommandLineCase{"two_extensions", {"73KV.tar.gz"}, 1, Banner::None},
        CommandLineCase{"only_an_extension", {"73KV."}, 0, Banner::Short},
        CommandLineCase{"name_with_suffix", {"73KV1"}, 1, Banner::None},
        CommandLineCase{"name_with_prefix", {"X73KV.EXE"}, 1, Banner::None},
        CommandLineCase{"directory_named_73kv", {"C:\\73KV\\FLASH.EXE"}, 1, Banner::None},
        CommandLineCase{"empty_word_0", {""}, 1, Banner::None},
        CommandLineCase{"no_words", {}, 1, Banner::None},
        CommandLineCase{"directory_ending_in_slash", {"/usr/bin/"}, 1, Banner::None},
        CommandLineCase{"dos_directory_ending_in_backslash", {"C:\\73KV\\"}, 1, Banner::None},
        CommandLineCase{"very_long_directory", {kLongDirectory + "73KV"}, 0, Banner::Short},
        CommandLineCase{"very_long_name", {kLongDirectory + kLongWord}, 1, Banner::None},
        CommandLineCase{"non_ascii_extension", {"73KV.\xc3\xa9x\xe9"}, 0, Banner::Short},
        CommandLineCase{"non_ascii_name", {"73K\xd6"}, 1, Banner::None},
        CommandLineCase{"non_ascii_directory", {"/\xff\xfe/73KV"}, 0, Banner::Short},
        CommandLineCase{"byte_0x80_after_name", {"73KV\x80"}, 1, Banner::None},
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
        CommandLineCase{"option_on_a_wrong_name", {"74KV", "/F"}, 1, Banner::None}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
