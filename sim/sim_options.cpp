/*
 * Splits the command line between the simulated PC and the program it runs, and writes the help
 * for the simulated PC's part. One table drives both: the parser looks a word up in it and stores
 * through the member pointer it finds, and the usage text walks the same rows. The first wrong
 * word ends the parse with an error and no options.
 */
#include "sim/sim_options.h"

#include <array>

#include "platform/printable_text.h"
#include "platform/text_wrap.h"

namespace sim {

namespace {

constexpr std::string_view kPrefix = "--sim-";

// Each row sets either flag or value and leaves the other null. The parser tests flag alone, so a
// row without one must have a value member.
struct Option {
    std::string_view name;
    bool SimOptions::*flag;          // an option without a value
    std::string SimOptions::*value;  // an option with one: --sim-x VALUE or --sim-x=VALUE
    std::string_view valueName;
    std::string_view help;
};

constexpr std::array<Option, 6> kOptions{{
    {"--sim-scenario", nullptr, &SimOptions::scenario, "FILE",
     "run the PC and keys that the TOML file describes"},
    {"--sim-fast", &SimOptions::fast, nullptr, "",
     "as fast as the host can; times shown are simulated"},
    {"--sim-screenshot", nullptr, &SimOptions::screenshot, "FILE",
     "at the end, the screen to FILE as an SVG picture"},
    {"--sim-replay", nullptr, &SimOptions::replay, "FILE",
     "run the program against the trace FILE of --trace"},
    {"--sim-text-trace", nullptr, &SimOptions::textTrace, "FILE",
     "with --sim-replay: each port access to FILE as text"},
    {"--sim-help", &SimOptions::help, nullptr, "", "show this and end"},
}};

const Option* Find(std::string_view name) {
    for (const Option& option : kOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

}  // namespace

SimOptionsParse ParseSimOptions(std::span<char* const> words) {
    SimOptions options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        // Word 0 passes whatever it looks like. The views kept here point into the caller's words,
        // which must outlive the options.
        if (i == 0 || word.substr(0, kPrefix.size()) != kPrefix) {
            options.programArgs.push_back(word);
            continue;
        }
        // Without a '=' this is npos and the whole word is the name; --sim-replay=a=b splits at
        // the first '=' and gives the value a=b.
        const std::size_t equals = word.find('=');
        const Option* option = Find(word.substr(0, equals));
        if (option == nullptr) return {{}, "unknown option " + std::string(word)};
        if (option->flag != nullptr) {
            if (equals != std::string_view::npos) return {{}, std::string(option->name) + " takes no value"};
            options.*option->flag = true;
            continue;
        }
        if (equals != std::string_view::npos) {
            options.*option->value = std::string(word.substr(equals + 1));
        } else if (i + 1 < words.size()) {
            options.*option->value = words[++i];
        } else {
            (options.*option->value).clear();
        }
        // Refuses a missing last word, an empty word and a bare --sim-replay= alike.
        if ((options.*option->value).empty()) {
            return {{}, std::string(option->name) + " needs " + std::string(option->valueName)};
        }
    }
    return {options, {}};
}

std::string SimUsage(std::string_view program) {
    // The program's path, of any length and any bytes, goes first.
    std::string usage = platform::WrapToColumns("usage: " + platform::Printable(program) + " [--sim-OPTION ...] [WORD ...]\n") +
                        "The flasher on a simulated PC. Options of the simulated PC:\n";
    for (const Option& option : kOptions) {
        std::string head = "  " + std::string(option.name);
        if (!option.valueName.empty()) head += " " + std::string(option.valueName);
        // Pads to 26 columns so that the help texts line up: "  --sim-fast" has 12 characters and
        // gets 14 blanks. A longer head still gets one.
        head.resize(std::max<std::size_t>(head.size() + 1, 26), ' ');
        usage += head + std::string(option.help) + "\n";
    }
    usage += "Every other word goes to the program as it is (/F: the large banners).\n";
    return usage;
}

}  // namespace sim
