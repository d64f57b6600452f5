// Every text for a person fits the console: 80 columns, and --help one
// screen of 25 rows with the shell's prompt below it. The Linux console
// keeps nothing that scrolls off, and it is all the user has there. Texts
// with outside values in them are tried with long ones.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "app/closing_notes.h"
#include "app/command_line.h"
#include "app/entry.h"
#include "app/progress_line.h"
#include "ide/held_channel_notice.h"
#include "ide/port_claims.h"
#include "platform/file_note.h"
#include "platform/linux/refusals.h"
#include "platform/text_wrap.h"
#include "sim/sim_file_store.h"
#include "sim/sim_options.h"

namespace {

constexpr std::size_t kColumns = 80;
constexpr std::size_t kHelpRows = 24;

// getline takes the line break away, so a final one adds no line while blank lines inside count:
// "a\n\nb\n" is three lines. Empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at any white space, so the line breaks that wrapping put in leave no mark on the words.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// An empty text has no line to fail the loop, so it is refused first. The size counts bytes: a
// character of several bytes counts as several columns, and so does a carriage return count as
// one.
void ExpectFits(const std::string& text, const std::string& what) {
    EXPECT_FALSE(text.empty()) << what;
    for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), kColumns) << what << ":\n" << line;
}

// A value of many words, as a system's reason or a path with spaces can be:
// broken only between its words (the first and the last may join what
// stands beside them).
const std::string kLongWords =
    "a reason of many words that the system gave and that goes on well past the edge of the screen";

void ExpectWordsKept(const std::string& text, const std::string& what) {
    const std::vector<std::string> words = Words(text);
    const std::vector<std::string> inserted = Words(kLongWords);
    // In "/media/" + kLongWords + "/old.bin" the first word becomes "/media/a" and the last
    // "screen/old.bin", so neither can be found as it stands. The words between are looked for
    // whole, in any order.
    for (const std::string& word : std::vector<std::string>(inserted.begin() + 1, inserted.end() - 1)) {
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << what << ": " << word << " cut";
    }
}

TEST(TextWidth, HelpFitsOneScreen) {
    const std::string help = app::HelpText();
    ExpectFits(help, "--help");
    EXPECT_LE(Lines(help).size(), kHelpRows);
}

TEST(TextWidth, ProgramAnswersWithoutAPcFit) {
    // 152 characters without a space: no break between words can make it fit, so it has to be cut.
    const std::string longOption = "--" + std::string(150, 'x');
    for (const std::vector<std::string_view>& args :
         {std::vector<std::string_view>{"73KV", "--verfy"}, {"73KV", longOption}, {"73KV", "--image"},
          {"73KV", "--read", "a", "--backup", "b"}, {"73KV", "--version"}, {"73KV", "--history", kLongWords},
          {"flasher"}}) {
        // A new store for each command line, so that nothing one of them leaves in it can change
        // the next one's answer.
        sim::SimFileStore files;
        const app::Preflight preflight = app::CheckCommandLine({app::kImagePlaceholder, {}}, args, files);
        // The two streams are joined, so it is enough that one of them has text.
        ExpectFits(preflight.stdoutText + preflight.stderrText, std::string(args.back()));
    }
    ExpectFits(app::UsageText(), "usage");
    ExpectFits(sim::SimUsage("build/sim/73KV"), "--sim-help");
    ExpectFits(sim::SimUsage("/media/usb/" + std::string(100, 'p') + "/73KV"), "--sim-help, long path");
}

TEST(TextWidth, ClosingNotesFitWithLongValuesBrokenBetweenWords) {
    // 139 characters without a space, so a note that shows it in full has to cut it;
    // pathWithSpaces below can be broken at its spaces instead.
    const std::string longPath = "/media/usb/" + std::string(120, 'p') + "/old.bin";
    const std::string pathWithSpaces = "/media/" + kLongWords + "/old.bin";
    const struct {
        std::string what;
        std::string note;
        // Set where kLongWords is among the note's values; only there can its words be looked for
        // afterwards.
        bool hasLongWords;
    } notes[] = {
        {"wrong model", app::WrongModelNote("ATAPI-CD 12345678901234567890"), false},
        {"wrong version", app::WrongVersionNote("74KV5"), false},
        {"partly written", app::PartlyWrittenNote(""), false},
        {"partly written, long path", app::PartlyWrittenNote(longPath), false},
        {"partly written, path with spaces", app::PartlyWrittenNote(pathWithSpaces), true},
        {"held stop", app::HeldStopNote(), false},
        {"read stopped", app::ReadStoppedNote(), false},
        {"missing image", app::MissingImageNote(), false},
        {"backup window", app::BackupWindowNote(0x10000, 0x20000, true), false},
        {"reads differ", app::ReadsDifferNote(0xFFFF, 0xFF, 0x00), false},
        {"file", platform::FileNote("cannot create", pathWithSpaces, kLongWords), true},
        {"file, long path", platform::FileNote("cannot write", longPath, "No space left on device"), false},
        {"image size", app::ImageSizeNote(pathWithSpaces, true), true},
        {"image size, empty", app::ImageSizeNote(longPath, false), false},
    };
    for (const auto& n : notes) {
        ExpectFits(n.note, n.what);
        if (n.hasLongWords) ExpectWordsKept(n.note, n.what);
    }
    // The carriage return counts as a column here: with the 17 characters of the progress text it
    // leaves 62 for kStopHeldText. The check below leaves the return out but wants less than 80,
    // and so comes to the same 62.
    ExpectFits("\rUpdating.....100%" + std::string(app::kStopHeldText), "stop held");
    // The cursor stays on the progress line: the screen's last column is not reached.
    EXPECT_LT(std::string("Updating.....100%").size() + app::kStopHeldText.size(), kColumns);
}

TEST(TextWidth, RefusalsOfTheRealPcFitWhateverTheSystemSays) {
    std::vector<realpc::Refusal> refusals;
    // Linux numbers its errors up to 133. Each is tried with both values of root and all three
    // lockdown states, since each combination may choose other words around the system's text.
    for (int error = 1; error < 134; ++error) {
        for (bool root : {false, true}) {
            for (realpc::Lockdown lockdown : {realpc::Lockdown::Unknown, realpc::Lockdown::Off, realpc::Lockdown::On}) {
                refusals.push_back(realpc::PortAccessRefusal(error, root, lockdown));
            }
        }
        refusals.push_back(realpc::IoportsUnreadableRefusal(error));
    }
    refusals.push_back(realpc::IoportsHiddenRefusal());
    // The optional is dereferenced unchecked, so these names must be ones that MachineRefusal
    // refuses.
    refusals.push_back(*realpc::MachineRefusal("aarch64"));
    // 64 characters are the longest machine name that uname can give on Linux.
    refusals.push_back(*realpc::MachineRefusal(std::string(64, 'm')));
    for (const realpc::Refusal& refusal : refusals) ExpectFits(refusal.message, "refusal");
}

TEST(TextWidth, HeldChannelNoticeFitsWithLongDriverAndDeviceNames) {
    // This name has 95 characters and the device's 81, so each is wider than a line by itself.
    const std::string driver = "pata_" + std::string(90, 'd');
    const std::string device = "0000:00:1f." + std::string(70, '1');
    // The indent nests a range in the one above it: the driver's claim stands below the device's
    // for the same ports. The second text of the loop has a claim without a device and leaves the
    // other channel free.
    const std::string ioports = "0000-0cf7 : PCI Bus 0000:00\n  0170-0177 : " + device + "\n    0170-0177 : " +
                                driver + "\n  01f0-01f7 : 0000:00:01.1\n    01f0-01f7 : ata_piix\n";
    for (const std::string& text : {ioports, std::string("0170-0177 : pata_legacy\n")}) {
        const ide::PortClaims claims = ide::PortClaims::Parse(text);
        std::vector<ide::HeldChannel> held;
        for (const ide::IdeChannel& channel : {ide::kLegacyPrimary, ide::kLegacySecondary}) {
            // A channel without a holder is left out, so the notice is tried with two held
            // channels and with one.
            if (auto holder = claims.HolderOf(channel)) held.push_back({channel, *holder});
        }
        const std::string notice = ide::HeldChannelNotice(held);
        ExpectFits(notice, "held channels");
        // Searched in the wrapped text as it is, so this also shows that no line break falls
        // inside the option's name.
        EXPECT_NE(notice.find("modprobe.blacklist="), std::string::npos);
    }
}

// At 9 columns "one two" has 7 and " three" would make 13, so the line breaks there; at 13 the
// same three words just fit. A continued line repeats the indent, which counts towards the width.
// The ten letters at 4 columns start a line of their own and fall into 4, 4 and 2. A text without
// a final line break is given none.
TEST(TextWrap, BreaksBetweenWordsKeepsIndentAndSpacingAndCutsOnlyAWordWiderThanALine) {
    const struct {
        std::string text;
        std::size_t columns;
        std::string wrapped;
    } cases[] = {
        {"one two three four\n", 9, "one two\nthree\nfour\n"},
        {"one two three", 13, "one two three"},
        {"  indented words here\n", 10, "  indented\n  words\n  here\n"},
        {"a  b   c\n", 80, "a  b   c\n"},
        {"first\n\nsecond\n", 80, "first\n\nsecond\n"},
        {"x abcdefghij\n", 4, "x\nabcd\nefgh\nij\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::WrapToColumns(c.text, c.columns), c.wrapped) << c.text;
}

}  // namespace
