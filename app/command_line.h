#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide_channel.h"

namespace app {

// The longest --stick SERIAL: a volume's UUID as blkid shows it.
inline constexpr std::size_t kMaxStickSerial = 36;

// The status of a command line that is refused: apart from those of a run
// (0, 1, 2 and 240 to 255) and of the real PC's refusals (3, 4, 5).
inline constexpr int kExitUsage = 64;

// What a run does with the chosen drive's flash chip.
enum class Task : std::uint8_t {
    Upgrade,  // erase and write the image
    Read,     // save the contents and write nothing
    Verify,   // compare the contents with the image and write nothing
};

// The command line: words that begin with "--" are options, the other words
// are left to ParseCommandLine as they always were.
struct Options {
    Task task = Task::Upgrade;
    std::string_view saveFile;   // --backup FILE or --read FILE: the chip's contents go there
    std::string_view imageFile;  // --image FILE: written in place of the carried image
    std::string_view logFile;    // --log FILE: the service record of the run is appended there
    std::string_view stickSerial;  // --stick SERIAL: the volume serial of the stick the log is on
    // --history FILE...: the runs of those logs are listed, nothing else.
    std::vector<std::string_view> historyFiles;
    std::string_view traceFile;    // --trace FILE: every value the run takes from outside goes there
    std::uint64_t traceBudgetKiB = 0;  // --trace-budget KIB: the trace stops before it grows past it (0: never)
    // --channel CMD,CTL, as often as given: IDE channels at addresses no
    // system description names, probed after the ones found.
    std::vector<ide::IdeChannel> channels;
    bool help = false;
    bool version = false;
    std::vector<std::string_view> words;  // word 0 and every word that is not an option
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line is accepted
};

ParsedOptions ParseOptions(std::span<const std::string_view> args);

// True when the words (word 0 counted, options left out) are the program
// and one "/F", in either case: the large PASS and FAIL banners.
bool LargeBannersRequested(std::int16_t wordCount, std::span<const std::string_view> words);

// For standard error after a refused command line, and for --help.
std::string UsageText();
std::string HelpText();

}  // namespace app
