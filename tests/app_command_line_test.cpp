// The options: what each command line asks for, and the answers that need
// no PC (help, version, a refused command line), which touch nothing.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/entry.h"
#include "support/program_run.h"

namespace {

using app::Task;

// Puts the program's name in front, as in argv. The parser keeps it in options.words, so a command
// line of nothing but options leaves {"73KV"} there, not an empty list.
app::ParsedOptions Parse(std::vector<std::string_view> words) {
    words.insert(words.begin(), "73KV");
    return app::ParseOptions(words);
}

// Options may stand before, between or after the other words. What an option takes as its file is
// gone from the words left, so a /F after --image is a file name, while a /F anywhere else stays a
// word.
TEST(Options, EachAcceptedCommandLineAndWhatItAsksFor) {
    const struct {
        std::vector<std::string_view> words;
        Task task;
        std::string_view saveFile, imageFile;
        std::vector<std::string_view> left;  // the words besides the options, after the program's
    } cases[] = {
        {{}, Task::Upgrade, "", "", {}},
        {{"/F"}, Task::Upgrade, "", "", {"/F"}},
        {{"--backup", "old.bin", "/F"}, Task::Upgrade, "old.bin", "", {"/F"}},
        {{"/f", "--image", "new.bin", "--backup", "old.bin"}, Task::Upgrade, "old.bin", "new.bin", {"/f"}},
        {{"--read", "old.bin"}, Task::Read, "old.bin", "", {}},
        {{"--verify"}, Task::Verify, "", "", {}},
        {{"--image", "/F", "--verify"}, Task::Verify, "", "/F", {}},  // the word after --image is its file
        {{"extra", "--verify", "/F"}, Task::Verify, "", "", {"extra", "/F"}},
        {{"-verify"}, Task::Upgrade, "", "", {"-verify"}},  // one dash: a word the upgrade ignores
    };
    for (const auto& c : cases) {
        // An ASSERT ends the whole test, so the rows after a refused one are not tried. Without
        // it, a refused row would go on to compare options that mean nothing.
        const app::ParsedOptions parsed = Parse(c.words);
        // The row without words has no words[0] to show.
        const std::string shown = c.words.empty() ? "(none)" : std::string(c.words[0]) + " ...";
        ASSERT_EQ(parsed.error, "") << shown;
        EXPECT_EQ(parsed.options.task, c.task) << shown;
        EXPECT_EQ(parsed.options.saveFile, c.saveFile) << shown;
        EXPECT_EQ(parsed.options.imageFile, c.imageFile) << shown;
        // The table leaves the program's name out; it is put back here, since the parser keeps it
        // first.
        std::vector<std::string_view> left = {"73KV"};
        left.insert(left.end(), c.left.begin(), c.left.end());
        EXPECT_EQ(parsed.options.words, left) << shown;
    }
}

TEST(Options, LogAndHistoryTakeTheirFiles) {
    // The word after --log is its file, whatever it looks like.
    const app::ParsedOptions logged = Parse({"--read", "old.bin", "--log", "/F"});
    ASSERT_EQ(logged.error, "");
    EXPECT_EQ(logged.options.task, Task::Read);
    EXPECT_EQ(logged.options.logFile, "/F");
    // /F went to --log, so it is not left over to ask for the large banners.
    EXPECT_EQ(logged.options.words, std::vector<std::string_view>{"73KV"});
    // --history takes several files, /F among them, up to the next option: --history a b --verify
    // is refused below for its --verify, which is not read as a third file.
    const app::ParsedOptions history = Parse({"--history", "a.log", "/F", "c.log"});
    ASSERT_EQ(history.error, "");
    EXPECT_EQ(history.options.historyFiles, (std::vector<std::string_view>{"a.log", "/F", "c.log"}));
    // --stick needs --log, but the log may come after it: whether the pair is complete can be told
    // only once all the words are read.
    const app::ParsedOptions stick = Parse({"--stick", "1A2B-3C4D", "--log", "shop.log"});
    ASSERT_EQ(stick.error, "");
    EXPECT_EQ(stick.options.stickSerial, "1A2B-3C4D");
    // The same holds for --trace-budget, given here before the --trace it needs.
    const app::ParsedOptions budget = Parse({"--trace-budget", "4096", "--trace", "t.trc"});
    ASSERT_EQ(budget.error, "");
    EXPECT_EQ(budget.options.traceBudgetKiB, 4096u);
}

// The texts are compared whole. Where two options clash, the one that comes later is named first:
// --read a --verify gives "--verify cannot go with --read", and the other order gives the reverse.
// A word that starts with two dashes is not taken as a file name, nor is an empty one, so --image
// --verify lacks its file. A clash is told before a missing partner: --stick after --history is
// refused for --history, not for the --log it lacks.
TEST(Options, RefusedCommandLinesSayWhy) {
    // One character more than the 36 that a serial may have.
    const std::string longSerial(37, '1');
    const struct {
        std::vector<std::string_view> words;
        std::string error;
    } cases[] = {
        {{"--verfy"}, "unknown option --verfy"},
        {{"--"}, "unknown option --"},
        {{"--backup=old.bin"}, "unknown option --backup=old.bin"},
        {{"--backup"}, "--backup needs a file name"},
        {{"--read", ""}, "--read needs a file name"},
        {{"--image", "--verify"}, "--image needs a file name"},
        {{"--read", "a", "--verify"}, "--verify cannot go with --read"},
        {{"--verify", "--read", "a"}, "--read cannot go with --verify"},
        {{"--backup", "a", "--read", "b"}, "--read cannot go with --backup"},
        {{"--read", "a", "--image", "b"}, "--image cannot go with --read"},
        {{"--verify", "--backup", "a"}, "--backup cannot go with --verify"},
        {{"--image", "a", "--image", "b"}, "--image is given twice"},
        {{"--help", "--verify"}, "--verify cannot go with --help"},
        {{"--image", "a", "--version"}, "--version cannot go with --image"},
        {{"--version", "--help"}, "--help cannot go with --version"},
        {{"--log"}, "--log needs a file name"},
        {{"--log", "a", "--log", "b"}, "--log is given twice"},
        {{"--history", "a", "--log", "b"}, "--log cannot go with --history"},
        {{"--verify", "--history", "a"}, "--history cannot go with --verify"},
        {{"--history", "a", "b", "--verify"}, "--verify cannot go with --history"},
        {{"--stick", "1A2B-3C4D"}, "--stick needs --log"},
        {{"--history", "a", "--stick", "1A2B-3C4D"}, "--stick cannot go with --history"},
        {{"--log", "a", "--stick"}, "--stick needs the stick's volume serial"},
        {{"--log", "a", "--stick", "1A2B 3C4D"},
         "--stick takes the stick's volume serial (1 to 36 printable characters, no space), not 1A2B 3C4D"},
        {{"--log", "a", "--stick", "\x1B[2J"},
         "--stick takes the stick's volume serial (1 to 36 printable characters, no space), not \x1B[2J"},
        {{"--log", "a", "--stick", longSerial},
         "--stick takes the stick's volume serial (1 to 36 printable characters, no space), not " + longSerial},
        {{"--trace"}, "--trace needs a file name"},
        {{"--trace-budget", "64"}, "--trace-budget needs --trace"},
        {{"--trace", "a", "--trace-budget", "0"}, "--trace-budget takes a size in KiB, 1 to 4194304, not 0"},
        {{"--trace", "a", "--trace-budget", "4194305"}, "--trace-budget takes a size in KiB, 1 to 4194304, not 4194305"},
        {{"--trace", "a", "--trace-budget", "12k"}, "--trace-budget takes a size in KiB, 1 to 4194304, not 12k"},
        {{"--trace", "a", "--help"}, "--help cannot go with --trace"},
        {{"--history", "a", "--trace", "b"}, "--trace cannot go with --history"},
        {{"--channel"}, "--channel needs a command block and a control port, as in 0x1e8,0x3ee"},
        {{"--help", "--channel", "0x1e8,0x3ee"}, "--channel cannot go with --help"},
    };
    // EXPECT, unlike ASSERT, goes on after a failure, so one run shows every row that is wrong.
    for (const auto& c : cases) EXPECT_EQ(Parse(c.words).error, c.error);
}

// Each channel named is kept, in its order; a bad one is refused before
// anything is touched, with what is wrong with it.
TEST(Options, ChannelsTheUserNames) {
    // --channel may be repeated, unlike --image or --log, and other options may stand between. The
    // prefix and the digits are taken in either case.
    const app::ParsedOptions two = Parse({"--channel", "0x1e8,0x3ee", "--verify", "--channel", "0XD000,0xd00e"});
    ASSERT_EQ(two.error, "");
    ASSERT_EQ(two.options.channels.size(), 2u);
    // The name is made from the command block's number, not copied from the word typed: 0x1e8
    // becomes 0x1E8, and 0XD000 below becomes 0xD000.
    EXPECT_EQ(two.options.channels[0], (ide::IdeChannel{ide::ChannelKind::UserNamed, 0x1E8, 0x3EE, false, "0x1E8", ""}));
    EXPECT_EQ(two.options.channels[1].commandBase, 0xD000);
    EXPECT_EQ(two.options.channels[1].controlPort, 0xD00E);
    EXPECT_EQ(two.options.channels[1].name.View(), "0xD000");
    // The highest command block that fits: it takes eight ports, and 0xFFF8 + 7 is 0xFFFF. One
    // higher, 0xfff9 would end at 0x10000 and is refused below.
    EXPECT_EQ(Parse({"--channel", "0xfff8,0x3ee"}).error, "");

    const struct {
        std::string_view value;
        std::string error;  // after "--channel VALUE"
    } refused[] = {
        {"0x1e8", ": give the command block and the control port in hexadecimal, as in --channel 0x1e8,0x3ee"},
        {"1e8,3ee", ": give the command block and the control port in hexadecimal, as in --channel 0x1e8,0x3ee"},
        {"0x1e8,0x3ee,0x1", ": give the command block and the control port in hexadecimal, as in --channel 0x1e8,0x3ee"},
        {"0x,0x3ee", ": give the command block and the control port in hexadecimal, as in --channel 0x1e8,0x3ee"},
        {"0x10000,0x3ee", ": a port is above 0xFFFF"},
        {"0xfff9,0x3ee", ": a port is above 0xFFFF"},
        {"0x1e8,0x10000", ": a port is above 0xFFFF"},
        {"0x100000000,0x3ee", ": give the command block and the control port in hexadecimal, as in --channel 0x1e8,0x3ee"},
        {"0x1e8,0x1ef", ": the control port lies inside the command block 0x1E8-0x1EF"},
        {"0x1f4,0x3ee", " shares ports with the legacy channel IDE #1 (0x1F0,0x3F6), which 73KV always probes"},
        {"0x168,0x376", " shares ports with the legacy channel IDE #2 (0x170,0x376), which 73KV always probes"},
        {"0x3f0,0x1e8", " shares ports with the legacy channel IDE #1 (0x1F0,0x3F6), which 73KV always probes"},
    };
    // The clashes count the whole block of eight ports, not just its first. 0x1f4 reaches 0x1FB
    // and so meets 0x1F0-0x1F7; 0x3f0 reaches 0x3F7 and so covers the control port 0x3F6; 0x168
    // ends at 0x16F, short of 0x170, and is refused for its control port 0x376 alone. A number too
    // long, such as 0x100000000, gets the answer for a malformed value, not the one for a port
    // above 0xFFFF.
    for (const auto& c : refused) {
        const std::string words = "--channel " + std::string(c.value);
        const std::string error = Parse({"--channel", c.value}).error;
        // For these only the part from " shares" on is looked for, so the words before it are left
        // unchecked. The other refusals repeat the value as it was typed and are compared whole.
        if (c.error.starts_with(" shares")) {
            EXPECT_NE(error.find(c.error), std::string::npos) << words << ": " << error;
        } else {
            EXPECT_EQ(error, words + c.error);
        }
    }
    // The blocks overlap in part: 0x1E4-0x1EB and 0x1E8-0x1EF share 0x1E8-0x1EB, though the
    // control ports differ. The message names the later channel first and gives both in upper-case
    // digits, whatever was typed.
    EXPECT_EQ(Parse({"--channel", "0x1e8,0x3ee", "--channel", "0x1e4,0x3ea"}).error,
              "--channel 0x1E4,0x3EA shares ports with --channel 0x1E8,0x3EE");
    // Here the blocks are apart, 0x168-0x16F and 0x1E8-0x1EF, and the one control port they share
    // is enough.
    EXPECT_EQ(Parse({"--channel", "0x1e8,0x3ee", "--channel", "0x168,0x3ee"}).error,
              "--channel 0x168,0x3EE shares ports with --channel 0x1E8,0x3EE");
}

// The parser and the banner rule are tried together, since the rule sees only the words that the
// parser leaves. --backup a /f leaves {"73KV", "/f"}, which turns the banners on; /F /F --verify
// leaves three words, which does not, though both are /F.
TEST(Options, SlashFTurnsOnTheLargeBannersOnlyAsTheOneWordBesidesTheOptions) {
    const struct {
        std::vector<std::string_view> words;
        bool large;
    } cases[] = {
        {{"/F", "--verify"}, true},        {{"--backup", "a", "/f"}, true},
        {{"--image", "/F"}, false},  // the image file's name
        {{"/F", "/F", "--verify"}, false}, {{"/F", "x", "--verify"}, false},
    };
    for (const auto& c : cases) {
        // The error is not looked at here: a row that the parser refused would show up only
        // through its words.
        const app::Options options = Parse(c.words).options;
        // The count includes the program's name, as argc does. The message reads words[1], so each
        // row needs at least two words.
        EXPECT_EQ(app::LargeBannersRequested(static_cast<std::int16_t>(options.words.size()), options.words), c.large)
            << c.words[0] << " " << c.words[1];
    }
}

// Help, version and refusals on the simulated PC: the answer, its status,
// and nothing of the PC reached, not even the screen.
class AnswerWithoutPc : public ::testing::Test {
protected:
    // All runs of one test share the fixture's PC, so its output and its counts add up from run to
    // run; the next test gets a new PC.
    test::ProgramRun Run(std::vector<std::string> words, const app::FirmwareImage& image) {
        words.insert(words.begin(), "73KV");
        return test::RunProgramOn(pc, image, std::move(words));
    }
    // Looks at what has gathered since the PC was made, so one call at the end of a test covers
    // all its runs. Standard output and standard error are not in it: the answer itself goes
    // there, and each test checks them on its own.
    void ExpectNothingTouched() {
        EXPECT_TRUE(pc.trace.Accesses().empty());
        EXPECT_FALSE(pc.screen.TextModeSet());
        EXPECT_EQ(pc.screen.Transcript(), "");
        EXPECT_EQ(pc.heap.Allocations(), 0);
        // The timer's vector still points to the BIOS's handler, so no handler of the program's
        // was put in or left behind.
        EXPECT_EQ(pc.machine.ReadTickVector(), &sim::Machine::BiosTickHandler);
        EXPECT_EQ(pc.files.Creates(), 0);
    }

    sim::Pc pc{sim::DefaultPcSetup(sim::device::TargetDrive().chip)};
    test::TestImage image{1000, 2};
};

TEST_F(AnswerWithoutPc, RefusedCommandLinesWriteTheUsageToStandardErrorAndTouchNothing) {
    // The first list spells out its type because the loop's type is deduced from it; the bare
    // braces after it could not give one.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--verfy"}, {"--read", "a", "--verify"}, {"/F", "--backup"}}) {
        const auto run = Run(words, image.Image());
        EXPECT_EQ(run.status, app::kExitUsage) << words[0];
        EXPECT_FALSE(run.exitedFromInside);
    }
    // Holds what all three runs wrote, one after the other. Only the first refusal can be checked
    // from the start of the text; the other two are searched for.
    const std::string& err = pc.process.Stderr();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "73KV: unknown option --verfy\n");
    // The usage must follow right after the reason, with nothing between them.
    EXPECT_NE(err.find("73KV: --verify cannot go with --read\nUsage: 73KV "), std::string::npos);
    EXPECT_NE(err.find("73KV: --backup needs a file name\n"), std::string::npos);
    EXPECT_EQ(pc.process.Stdout(), "");
    ExpectNothingTouched();
}

// The word refused is told as printable text: no escape sequence of it acts
// on the terminal.
TEST_F(AnswerWithoutPc, ARefusedWordReachesTheTerminalOnlyAsPrintableText) {
    // The literal is split because a hex escape takes every hex digit that follows: \x9b2 would be
    // read as one number too large for a char. 0x9B alone starts an escape sequence on some
    // terminals, as ESC [ does, so both forms are tried.
    const auto run = Run({"--x\x1b[2J\x9b" "2J"}, image.Image());
    EXPECT_EQ(run.status, app::kExitUsage);
    const std::string& err = pc.process.Stderr();
    // Each control byte becomes one question mark and the rest stays: ESC [2J is shown as ?[2J,
    // and 0x9B 2J as ?2J.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "73KV: unknown option --x?[2J?2J\n");
}

TEST_F(AnswerWithoutPc, HelpTellsTheOptionsAndExitStatuses) {
    const auto run = Run({"--help"}, image.Image());
    EXPECT_EQ(run.status, 0);
    const std::string& out = pc.process.Stdout();
    // What a backup holds and what the erase clears; the statuses in ranges.
    for (const char* told : {"--backup FILE", "--read FILE", "--verify", "--image FILE", "--version", "/F",
                             "save to FILE (a new file) the 64 KiB that\n                 the flash mode reaches",
                             "the erase clears the whole 128 KiB chip", "64\nthe command line was refused",
                             "240 to 254 a failure, 255 minus the error code", "--log FILE", "--history FILE...",
                             "--stick SERIAL", "--trace FILE",
                             "66, 67 --history"}) {
        // Some of the pieces run over a line break and its indent, so wrapping the help text
        // differently fails here even when its words are the same.
        EXPECT_NE(out.find(told), std::string::npos) << told;
    }
    EXPECT_EQ(pc.process.Stderr(), "");
    ExpectNothingTouched();
}

TEST_F(AnswerWithoutPc, VersionGivesTheProgramsVersionAndTheCarriedImage) {
    // The image's checksum is the one a run shows after writing it.
    std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0x03, 0x77};  // the fourth byte lies beyond the length
    // The image's length is given as text and is one less than the bytes held. The sum stops
    // there: 0xFF + 0xFF + 0x03 is 0x201, shown as 0201; with the 0x77 it would be 0278.
    const std::string length = "3";
    const struct {
        app::FirmwareImage image;
        std::string shown;
    } cases[] = {
        {{length.c_str(), bytes}, "73KV 1.30\nFirmware image: 3 bytes, check sum 0201\n"},
        {{app::kImagePlaceholder, bytes}, "73KV 1.30\nFirmware image: none (give one with --image FILE)\n"},
    };
    for (const auto& c : cases) {
        sim::SimProcess& process = pc.process;
        // The second run's answer is added after the first's, so only what comes after this size
        // is compared.
        const std::size_t before = process.Stdout().size();
        EXPECT_EQ(Run({"--version"}, c.image).status, 0);
        EXPECT_EQ(process.Stdout().substr(before), c.shown);
    }
    // Covers both runs: telling the version reaches nothing of the PC, with an image carried or
    // without one.
    ExpectNothingTouched();
}

}  // namespace
