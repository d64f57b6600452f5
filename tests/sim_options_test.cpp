// The simulated PC's own words on its command line: taken out, or refused;
// every other word reaches the program unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim_options.h"

namespace {

// Only the error of a refusal: the views of an accepted parse point into words.
std::string Refusal(std::vector<std::string> words) {
    // The pointers in argv lead into the strings of words, which must neither grow nor go away
    // while the parse is in use. Taking words by value gives writable characters for data(). An
    // accepted parse comes back as "accepted", which equals none of the expected errors, so a
    // wrong acceptance shows up as a plain mismatch.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    const sim::SimOptionsParse parsed = sim::ParseSimOptions(argv);
    return parsed.options ? "accepted" : parsed.error;
}

// One command line and what its parse must yield; an empty scenario or screenshot stands for an
// option that was not given.
struct Accepted {
    std::vector<std::string> words;
    bool fast;
    std::string scenario, screenshot;
    std::vector<std::string> programArgs;
};

TEST(SimOptions, TakesItsOwnWordsAndPassesTheRestOn) {
    // The last case takes both spellings of a value, "--sim-scenario=b.toml" and
    // "--sim-screenshot" followed by "s.svg", and leaves "-sim-fast" to the program because it has
    // one dash only.
    const Accepted cases[] = {
        {{"73KV"}, false, "", "", {"73KV"}},
        {{"73KV", "/F", "--sim-fast"}, true, "", "", {"73KV", "/F"}},
        {{"73KV", "--sim-scenario", "a.toml", "--backup", "old.bin"}, false, "a.toml", "", {"73KV", "--backup", "old.bin"}},
        {{"73KV", "--sim-scenario=b.toml", "--sim-screenshot", "s.svg", "-sim-fast"}, false, "b.toml", "s.svg",
         {"73KV", "-sim-fast"}},
    };
    for (const Accepted& c : cases) {
        // The case is const, so the parse gets a copy; it has to outlive the checks below, which
        // read views into it.
        std::vector<std::string> words = c.words;
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        const sim::SimOptionsParse parsed = sim::ParseSimOptions(argv);
        // Fatal, because the lines below dereference options.
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->fast, c.fast);
        EXPECT_EQ(parsed.options->scenario, c.scenario);
        EXPECT_EQ(parsed.options->screenshot, c.screenshot);
        // Copied into strings, so that the comparison is by text and order, with the program's
        // name still first.
        EXPECT_EQ(std::vector<std::string>(parsed.options->programArgs.begin(), parsed.options->programArgs.end()),
                  c.programArgs);
    }
}

TEST(SimOptions, RefusesWhatIsNoOptionOrLacksItsValue) {
    // A value can be missing in two ways, as the last word or as nothing after "=", and both give
    // the same error.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"73KV", "--sim-fsat"}, "unknown option --sim-fsat"},
        {{"73KV", "--sim-chip=AT49F001NT"}, "unknown option --sim-chip=AT49F001NT"},
        {{"73KV", "/F", "--sim-scenario"}, "--sim-scenario needs FILE"},
        {{"73KV", "--sim-screenshot="}, "--sim-screenshot needs FILE"},
        {{"73KV", "--sim-fast=yes"}, "--sim-fast takes no value"},
    };
    for (const auto& [words, error] : cases) {
        EXPECT_EQ(Refusal(words), error);
    }
}

TEST(SimOptions, UsageNamesEveryOption) {
    const std::string usage = sim::SimUsage("73KV");
    // The placeholder is part of the text looked for, so usage has to show which options take a
    // FILE.
    for (const char* option : {"--sim-scenario FILE", "--sim-fast", "--sim-screenshot FILE", "--sim-help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
