/*
 * Turns the program's words into an Options value or one error text. ParseOptions walks the words
 * once, looks each option up in kOptionTable, checks it against the options already given and its
 * own value, and lets Take store it. What an option requires is checked only after the walk, since
 * the required one may come later. Words that are not options are kept in order for
 * LargeBannersRequested and the upgrader's own parsing. The results are views into the caller's
 * words, which must outlive them.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <optional>

#include "ide/named_channel.h"

namespace app {

namespace {

// One bit for each option, so that the options given, refused and needed are plain masks that can
// be tested with a single AND.
enum OptionBit : std::uint16_t {
    kBackup = 1 << 0,
    kRead = 1 << 1,
    kVerify = 1 << 2,
    kImage = 1 << 3,
    kHelp = 1 << 4,
    kVersion = 1 << 5,
    kLog = 1 << 6,
    kHistory = 1 << 7,
    kStick = 1 << 8,
    kTrace = 1 << 9,
    kTraceBudget = 1 << 10,
    kChannel = 1 << 11,
};
// A new option belongs in this mask too: the rows of --help, --version and --history build their
// refusals from it, and would otherwise accept the new option when it comes before them.
constexpr std::uint16_t kAnyOption = kBackup | kRead | kVerify | kImage | kHelp | kVersion | kLog | kHistory |
                                     kStick | kTrace | kTraceBudget | kChannel;
constexpr std::uint16_t kAnswersAlone = kHelp | kVersion | kHistory;

// One row holds all the parser's rules for an option except the checks of its value's form, which
// ParseOptions makes by bit.
struct OptionRow {
    std::string_view name;
    OptionBit bit;
    std::string_view value;  // what the word after it is; empty: it takes none
    std::uint16_t refuses;   // the options it cannot go with
    std::uint16_t needs;     // the options it cannot go without
};

// A read-only run writes no image and makes no backup before an erase it
// never does; help, version and history go with nothing.
constexpr std::string_view kFileName = "a file name";

// Options that may be given more than once, each adding to the last.
constexpr std::uint16_t kRepeatable = kChannel;

// A refusal must stand in both rows of a pair, because the parser compares an option only with
// those before it. With kRead missing from the --backup row, "--read A --backup B" would pass
// while the reverse order was refused.
constexpr std::array<OptionRow, 12> kOptionTable = {{
    {"--backup", kBackup, kFileName, kRead | kVerify | kAnswersAlone, 0},
    {"--read", kRead, kFileName, kBackup | kVerify | kImage | kAnswersAlone, 0},
    {"--verify", kVerify, {}, kBackup | kRead | kAnswersAlone, 0},
    {"--image", kImage, kFileName, kRead | kAnswersAlone, 0},
    {"--log", kLog, kFileName, kAnswersAlone, 0},
    {"--stick", kStick, "the stick's volume serial", kAnswersAlone, kLog},
    {"--trace", kTrace, kFileName, kAnswersAlone, 0},
    {"--trace-budget", kTraceBudget, "a size in KiB", kAnswersAlone, kTrace},
    {"--channel", kChannel, "a command block and a control port, as in 0x1e8,0x3ee", kAnswersAlone, 0},
    {"--help", kHelp, {}, kAnyOption & ~kHelp, 0},
    {"--version", kVersion, {}, kAnyOption & ~kVersion, 0},
    {"--history", kHistory, kFileName, kAnyOption & ~kHistory, 0},
}};

// A volume serial as blkid shows it ("1A2B-3C4D", a UUID): printable, no space.
// The trace's budget: 1 KiB to 4 GiB, in decimal digits.
constexpr std::uint64_t kMaxTraceBudgetKiB = std::uint64_t{4} << 20;

// Gives the budget, or nothing when the text is not a plain number in range. The top value,
// 4194304, has seven digits, so the length limit also keeps the sum far from overflow. Leading
// zeros count as digits: "0000001" is 1, but one zero more is refused. Zero is refused because
// Options uses it for no limit.
std::optional<std::uint64_t> TraceBudgetKiB(std::string_view text) {
    if (text.empty() || text.size() > 7) return std::nullopt;
    std::uint64_t kib = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        kib = kib * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (kib == 0 || kib > kMaxTraceBudgetKiB) return std::nullopt;
    return kib;
}

// Bytes above 126 fail whether char is signed or not: as negative values they are below the space,
// as positive ones above '~'.
bool IsStickSerial(std::string_view serial) {
    return !serial.empty() && serial.size() <= kMaxStickSerial &&
           std::all_of(serial.begin(), serial.end(), [](char c) { return c > ' ' && c <= '~'; });
}

constexpr std::string_view kOptionPrefix = "--";

// A word shorter than the prefix is compared as it is and does not match. A bare "--" does match,
// and is then refused as an unknown option.
bool IsOption(std::string_view word) { return word.substr(0, kOptionPrefix.size()) == kOptionPrefix; }

// The whole word must match, letter case included, so "--image=FILE" is unknown. The pointer leads
// into the constant table and stays valid.
const OptionRow* FindOption(std::string_view word) {
    const auto* row =
        std::find_if(kOptionTable.begin(), kOptionTable.end(), [&](const OptionRow& r) { return r.name == word; });
    return row != kOptionTable.end() ? row : nullptr;
}

// The mask may hold several bits; the first match in table order is named, not the first one
// typed. After "--trace T --log L", --help is said not to go with --log.
std::string_view NameOf(std::uint16_t bit) {
    for (const OptionRow& row : kOptionTable) {
        if ((row.bit & bit) != 0) return row.name;
    }
    return {};
}

// Stores an option that ParseOptions has already checked. The file argument is the value's view,
// whatever its kind, and is empty for an option that takes none.
void Take(Options& options, const OptionRow& row, std::string_view file) {
    switch (row.bit) {
        case kBackup: options.saveFile = file; break;
        case kRead:
            options.task = Task::Read;
            options.saveFile = file;
            break;
        case kVerify: options.task = Task::Verify; break;
        case kImage: options.imageFile = file; break;
        case kLog: options.logFile = file; break;
        case kStick: options.stickSerial = file; break;
        case kHistory: options.historyFiles.push_back(file); break;
        case kTrace: options.traceFile = file; break;
        // The parser has refused a bad size by now, so the fallback to 0, which would mean no
        // limit, is not reached from there.
        case kTraceBudget: options.traceBudgetKiB = TraceBudgetKiB(file).value_or(0); break;
        case kHelp: options.help = true; break;
        case kVersion: options.version = true; break;
        case kChannel: break;  // parsed and checked where it is taken
    }
}

bool IsLargeBannerOption(std::string_view word) {
    return word.size() == 2 && word[0] == '/' && (word[1] == 'F' || word[1] == 'f');
}

}  // namespace

// The count includes the program's own word. "73KV /f" gives true, "73KV" alone false, and "73KV
// /F /F" false because three words are too many. The second bound in the loop guards against a
// count larger than the span.
bool LargeBannersRequested(std::int16_t wordCount, std::span<const std::string_view> words) {
    if (wordCount < 1 || wordCount > 2) return false;
    bool requested = false;
    for (std::int16_t i = 1; i < wordCount && static_cast<std::size_t>(i) < words.size(); ++i) {
        if (!IsLargeBannerOption(words[i])) return false;
        requested = true;
    }
    return requested;
}

// Stops at the first error. The options filled up to then are left in the result, so a caller must
// look at error before using them.
ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    std::uint16_t given = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // Word 0 is the program's name and is kept as a word even if it begins with "--".
        if (i == 0 || !IsOption(word)) {
            options.words.push_back(word);
            continue;
        }
        const OptionRow* row = FindOption(word);
        if (row == nullptr) {
            parsed.error = "unknown option " + std::string(word);
            return parsed;
        }
        // Masking out the repeatable options lets --channel come again, while a second --log, say,
        // would silently replace the first file.
        if ((given & row->bit & ~kRepeatable) != 0) {
            parsed.error = std::string(word) + " is given twice";
            return parsed;
        }
        if ((given & row->refuses) != 0) {
            parsed.error = std::string(word) + " cannot go with " + std::string(NameOf(given & row->refuses));
            return parsed;
        }
        std::string_view file;
        if (!row->value.empty()) {
            // A value that looks like an option is taken for a forgotten one.
            if (i + 1 == args.size() || args[i + 1].empty() || IsOption(args[i + 1])) {
                parsed.error = std::string(word) + " needs " + std::string(row->value);
                return parsed;
            }
            // Stepping the index here consumes the value, so that the loop does not meet it again
            // as an ordinary word.
            file = args[++i];
        }
        if (row->bit == kStick && !IsStickSerial(file)) {
            parsed.error = "--stick takes the stick's volume serial (1 to " + std::to_string(kMaxStickSerial) +
                           " printable characters, no space), not " + std::string(file);
            return parsed;
        }
        if (row->bit == kTraceBudget && !TraceBudgetKiB(file)) {
            parsed.error = "--trace-budget takes a size in KiB, 1 to " + std::to_string(kMaxTraceBudgetKiB) + ", not " +
                           std::string(file);
            return parsed;
        }
        if (row->bit == kChannel) {
            // The clash check sees only the channels taken so far, so of two that clash the later
            // one is refused. The dereference below relies on the parse giving either a channel or
            // an error text.
            ide::NamedChannelParse channel = ide::ParseNamedChannel(file);
            if (channel.channel) channel.error = ide::NamedChannelClash(*channel.channel, options.channels);
            if (!channel.error.empty()) {
                parsed.error = channel.error;
                return parsed;
            }
            options.channels.push_back(*channel.channel);
        }
        // Marked only after all checks, so the option is never compared with itself.
        given |= row->bit;
        Take(options, *row, file);
        // Every word after --history FILE that is not an option is a log too.
        while (row->bit == kHistory && i + 1 < args.size() && !args[i + 1].empty() && !IsOption(args[i + 1]))
            Take(options, *row, args[++i]);
    }
    // "--stick S --log F" is as good as the reverse order, so needs are judged on the full set.
    // The needs mask less the given one leaves what is missing, which the message names.
    for (const OptionRow& row : kOptionTable) {
        if ((given & row.bit) != 0 && (given & row.needs) != row.needs) {
            parsed.error = std::string(row.name) + " needs " + std::string(NameOf(row.needs & ~given));
            return parsed;
        }
    }
    return parsed;
}

std::string UsageText() {
    return "Usage: 73KV [/F] [--backup FILE] [--image FILE]  erase the flash, write firmware\n"
           "       73KV [/F] --read FILE                     save the flash, write nothing\n"
           "       73KV [/F] --verify [--image FILE]         compare it, write nothing\n"
           "       73KV --history FILE... | --help (this) | --version (and the firmware)\n";
}

// One screen of the console, with what the user reaches for first; the
// README tells the rest (each error code among it).
std::string HelpText() {
    // Laid out by hand for the console's width and shown unwrapped, so a changed line must be kept
    // short here. The figures are typed out too: status 64, for one, does not follow kExitUsage by
    // itself.
    return "73KV writes new firmware to the ATAPI-CDROM-DRIVE (firmware version 73KV)\n"
           "through its flash mode; each 128-byte chunk is read back and compared.\n"
           "\n" +
           UsageText() +
           "\n"
           "  /F             large PASS and FAIL banners\n"
           "  --backup FILE  before the erase, save to FILE (a new file) the 64 KiB that\n"
           "                 the flash mode reaches; the erase clears the whole 128 KiB chip\n"
           "  --read FILE    the same saving, then stop: nothing is erased or written\n"
           "  --verify       compare the flash with the firmware; nothing is written\n"
           "  --image FILE   write the firmware in FILE (1 to 65536 bytes), a backup say\n"
           "  --log FILE     with any of the runs above: append a record of it to FILE\n"
           "  --stick SERIAL with --log: the volume serial of the stick the log is on\n"
           "  --trace FILE   with any of them: all the drive answered, to a new FILE\n"
           "  --history FILE... list the runs that the logs record, in time order\n"
           "  --channel CMD,CTL also probe the IDE channel at those ports, as 0x1e8,0x3ee\n"
           "\n"
           "Exit status: 0 PASS, also after --help, --version; 1 not named 73KV; 2 wrong\n"
           "drive model or version, nothing written; 3 to 5 the PC refused to start; 64\n"
           "the command line was refused; 240 to 254 a failure, 255 minus the error code\n"
           "on the screen; 66, 67 --history: FILE unreadable or no log. README.md: more.\n";
}

}  // namespace app
