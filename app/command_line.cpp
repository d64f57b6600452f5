#include "app/command_line.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

enum OptionBit : std::uint16_t {
    kBackup = 1 << 0,
    kRead = 1 << 1,
    kVerify = 1 << 2,
    kImage = 1 << 3,
    kHelp = 1 << 4,
    kVersion = 1 << 5,
    kLog = 1 << 6,
    kHistory = 1 << 7,
    kTrace = 1 << 8,
};
constexpr std::uint16_t kAnyOption = kBackup | kRead | kVerify | kImage | kHelp | kVersion | kLog | kHistory | kTrace;
constexpr std::uint16_t kAnswersAlone = kHelp | kVersion | kHistory;

struct OptionRow {
    std::string_view name;
    OptionBit bit;
    bool takesFile;
    std::uint16_t refuses;  // the options it cannot go with
};

// A read-only run writes no image and makes no backup before an erase it
// never does; help, version and history go with nothing.
constexpr std::array<OptionRow, 9> kOptionTable = {{
    {"--backup", kBackup, true, kRead | kVerify | kAnswersAlone},
    {"--read", kRead, true, kBackup | kVerify | kImage | kAnswersAlone},
    {"--verify", kVerify, false, kBackup | kRead | kAnswersAlone},
    {"--image", kImage, true, kRead | kAnswersAlone},
    {"--log", kLog, true, kAnswersAlone},
    {"--trace", kTrace, true, kAnswersAlone},
    {"--help", kHelp, false, kAnyOption & ~kHelp},
    {"--version", kVersion, false, kAnyOption & ~kVersion},
    {"--history", kHistory, true, kAnyOption & ~kHistory},
}};

constexpr std::string_view kOptionPrefix = "--";

bool IsOption(std::string_view word) { return word.substr(0, kOptionPrefix.size()) == kOptionPrefix; }

const OptionRow* FindOption(std::string_view word) {
    const auto* row =
        std::find_if(kOptionTable.begin(), kOptionTable.end(), [&](const OptionRow& r) { return r.name == word; });
    return row != kOptionTable.end() ? row : nullptr;
}

std::string_view NameOf(std::uint16_t bit) {
    for (const OptionRow& row : kOptionTable) {
        if ((row.bit & bit) != 0) return row.name;
    }
    return {};
}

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
        case kHistory: options.historyFile = file; break;
        case kTrace: options.traceFile = file; break;
        case kHelp: options.help = true; break;
        case kVersion: options.version = true; break;
    }
}

bool IsLargeBannerOption(std::string_view word) {
    return word.size() == 2 && word[0] == '/' && (word[1] == 'F' || word[1] == 'f');
}

}  // namespace

bool LargeBannersRequested(std::int16_t wordCount, std::span<const std::string_view> words) {
    if (wordCount < 1 || wordCount > 2) return false;
    bool requested = false;
    for (std::int16_t i = 1; i < wordCount && static_cast<std::size_t>(i) < words.size(); ++i) {
        if (!IsLargeBannerOption(words[i])) return false;
        requested = true;
    }
    return requested;
}

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    std::uint16_t given = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (i == 0 || !IsOption(word)) {
            options.words.push_back(word);
            continue;
        }
        const OptionRow* row = FindOption(word);
        if (row == nullptr) {
            parsed.error = "unknown option " + std::string(word);
            return parsed;
        }
        if ((given & row->bit) != 0) {
            parsed.error = std::string(word) + " is given twice";
            return parsed;
        }
        if ((given & row->refuses) != 0) {
            parsed.error = std::string(word) + " cannot go with " + std::string(NameOf(given & row->refuses));
            return parsed;
        }
        std::string_view file;
        if (row->takesFile) {
            // A file name that looks like an option is taken for a forgotten name.
            if (i + 1 == args.size() || args[i + 1].empty() || IsOption(args[i + 1])) {
                parsed.error = std::string(word) + " needs a file name";
                return parsed;
            }
            file = args[++i];
        }
        given |= row->bit;
        Take(options, *row, file);
    }
    // The records would be appended to the saved firmware.
    if (!options.logFile.empty() && options.logFile == options.saveFile) {
        parsed.error = "--log cannot name the file of " + std::string(NameOf(given & (kBackup | kRead)));
    }
    // The trace is a new file of its own: not the log it would be appended
    // to, nor a file the run reads or saves.
    if (parsed.error.empty() && !options.traceFile.empty()) {
        const std::array<std::pair<std::string_view, std::uint16_t>, 3> others = {
            {{options.logFile, kLog}, {options.saveFile, given & (kBackup | kRead)}, {options.imageFile, kImage}}};
        for (const auto& [file, bit] : others) {
            if (file == options.traceFile) parsed.error = "--trace cannot name the file of " + std::string(NameOf(bit));
        }
    }
    return parsed;
}

std::string UsageText() {
    return "Usage: 73KV [/F] [--backup FILE] [--image FILE]  erase the flash, write firmware\n"
           "       73KV [/F] --read FILE                     save the flash, write nothing\n"
           "       73KV [/F] --verify [--image FILE]         compare it, write nothing\n"
           "       73KV --history FILE | --help | --version\n";
}

// One screen of the console, with what the user reaches for first; the
// README tells the rest (each error code among it).
std::string HelpText() {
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
           "  --trace FILE   with any of them: all the drive answered, to a new FILE\n"
           "  --history FILE list the runs that the log FILE records\n"
           "  --help         this text; --version: the version and the carried firmware\n"
           "\n"
           "Exit status: 0 PASS (also after --help, --version); 1 the file is not named\n"
           "73KV; 2 wrong drive model or version: nothing written; 3 to 5 the PC refused\n"
           "to start; 64 the command line was refused; 240 to 254 a failure, 255 minus\n"
           "the error code shown on the screen; 66, 67 --history: FILE cannot be read,\n"
           "is no log. README.md tells more.\n";
}

}  // namespace app
