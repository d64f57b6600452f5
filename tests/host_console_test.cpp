/*
 * Writes through the console to a pseudo-terminal or a pipe and compares the exact bytes that
 * arrive: colour codes, line breaks, clearing and what is left behind when the console goes. The
 * fixture unsets NO_COLOR and NO_BLINK, so the caller's environment cannot change a result; a test
 * that needs one set puts its own Environment on top, before it makes the console. Output is read
 * by the expected length, and a console is put in an inner scope where its destructor's bytes
 * matter.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host_pty.h"
#include "platform/host/ansi_console.h"

namespace {

using platform::Background;

// Resets all text attributes, then shows the cursor.
constexpr std::string_view kReset = "\x1b[0m\x1b[?25h";

// Sets or clears an environment variable for one test and puts the old value back.
class Environment {
public:
    // A null value removes the variable, while an empty string leaves it set but empty; the
    // console tells the two from a real value.
    Environment(const char* name, const char* value) : name_(name) {
        // Copied at once, because setenv may invalidate the pointer that getenv gave.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Nested objects for one name undo each other correctly, since the inner one goes first.
    ~Environment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    // Without a value the variable was not set before, which differs from set to an empty string.
    std::optional<std::string> old_;
};

class HostConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        // Turns off the terminal's own line-break handling, so a carriage return in the output
        // comes from the console.
        pty.RawOutput();
    }
    Pty pty;
    Environment colour{"NO_COLOR", nullptr};
    Environment blink{"NO_BLINK", nullptr};
};

struct ColourCase {
    // The low four bits are the colour and 16 adds blink: 28 is 16 + 12, blinking light red.
    std::uint8_t pc;
    const char* sgr;
};

TEST_F(HostConsole, PcColoursBecomeTheirAnsiCodes) {
    // The PC and ANSI orders swap red and blue; these are where a wrong table shows.
    const ColourCase cases[] = {
        {0, "\x1b[0;30;40m"},  {1, "\x1b[0;34;40m"},    {3, "\x1b[0;36;40m"},  {4, "\x1b[0;31;40m"},
        {6, "\x1b[0;33;40m"},  {7, "\x1b[0;37;40m"},    {8, "\x1b[0;90;40m"},  {9, "\x1b[0;94;40m"},
        {11, "\x1b[0;96;40m"}, {12, "\x1b[0;91;40m"},   {14, "\x1b[0;93;40m"}, {15, "\x1b[0;97;40m"},
        {28, "\x1b[0;91;40;5m"}, {17, "\x1b[0;34;40;5m"},
    };
    host::AnsiConsole console(pty.Slave());
    ASSERT_TRUE(console.Styled());
    for (const ColourCase& c : cases) {
        console.SetTextColor(c.pc);
        // Reads only as many bytes as expected; surplus ones would turn up in the next case.
        EXPECT_EQ(pty.Output(std::string_view(c.sgr).size()), c.sgr) << "PC colour " << int(c.pc);
    }
}

TEST_F(HostConsole, BlueBackgroundKeepsTheTextColourAndBlinkGoesOffAgain) {
    host::AnsiConsole console(pty.Slave());
    console.SetTextColor(28);
    console.SetBackground(Background::Blue);
    console.SetTextColor(15);
    console.SetBackground(Background::Black);
    // Each sequence starts with 0, which resets everything, so colour, background and blink are
    // all sent again at each change. Colour 15 lacks the blink bit, so the 5 disappears there.
    const std::string expected = "\x1b[0;91;40;5m\x1b[0;91;44;5m\x1b[0;97;44m\x1b[0;97;40m";
    EXPECT_EQ(pty.Output(expected.size()), expected);
}

TEST_F(HostConsole, OnAScreenThatCannotBlinkBlinkingTextIsWhiteOnItsOwnColour) {
    Environment noBlink("NO_BLINK", "1");
    // Without blink the colour's low three bits choose the background and the text turns white: 28
    // gives red, 41, and 17 gives blue, 44.
    const ColourCase cases[] = {
        {28, "\x1b[0;97;41m"},  // the failure's banner: white on red
        {17, "\x1b[0;97;44m"},
        {12, "\x1b[0;91;40m"},  // without blink, as on any screen
    };
    host::AnsiConsole console(pty.Slave());
    for (const ColourCase& c : cases) {
        console.SetTextColor(c.pc);
        EXPECT_EQ(pty.Output(std::string_view(c.sgr).size()), c.sgr) << "PC colour " << int(c.pc);
    }
    // The blue background gives way to the banner's own colour.
    console.SetTextColor(28);
    console.SetBackground(Background::Blue);
    // The blue background still causes a sequence to be sent, but 41 stays in it.
    const std::string expected = "\x1b[0;97;41m\x1b[0;97;41m";
    EXPECT_EQ(pty.Output(expected.size()), expected);
}

TEST_F(HostConsole, LineBreakReachesTheNextLineStartEvenWithoutOutputProcessing) {
    host::AnsiConsole console(pty.Slave());
    console.Write("one\ntwo\rTWO\n\n");
    // Each "\n" gains a "\r", while a "\r" on its own passes unchanged.
    const std::string expected = "one\r\ntwo\rTWO\r\n\r\n";
    EXPECT_EQ(pty.Output(expected.size()), expected);
}

TEST_F(HostConsole, TextModeClearsToGreyOnBlackAndClearHomesTheCursor) {
    host::AnsiConsole console(pty.Slave());
    console.SetTextColor(14);
    console.SetBackground(Background::Blue);
    console.SetTextMode();
    // The text mode puts the background back to black...
    console.SetTextColor(15);
    console.Clear();
    console.SetTextMode();
    // ...and the text colour back to 7.
    console.SetBackground(Background::Blue);
    // Clear sends no colour code, so the screen is cleared in the current colours; only the text
    // mode sends 37 and 40 first.
    const std::string expected =
        "\x1b[0;93;40m\x1b[0;93;44m"
        "\x1b[0;37;40m\x1b[2J\x1b[H"
        "\x1b[0;97;40m"
        "\x1b[2J\x1b[H"
        "\x1b[0;37;40m\x1b[2J\x1b[H"
        "\x1b[0;37;44m";
    EXPECT_EQ(pty.Output(expected.size()), expected);
}

TEST_F(HostConsole, ResetsColoursAndShowsTheCursorWhenItGoes) {
    {
        host::AnsiConsole console(pty.Slave());
        console.SetTextColor(10);
    }
    const std::string expected = "\x1b[0;92;40m" + std::string(kReset);
    EXPECT_EQ(pty.Output(expected.size()), expected);
}

TEST_F(HostConsole, ALineLeftOpenIsEndedWhenTheConsoleGoes) {
    // A line counts as open once text follows the last line break, even with a "\r" between them.
    // The reset goes out before the added break.
    const struct {
        const char* written;
        std::string expected;
    } cases[] = {
        {"", std::string(kReset)},
        {"Drive version is wrong!", "Drive version is wrong!" + std::string(kReset) + "\r\n"},
        {"P A S S !\n", "P A S S !\r\n" + std::string(kReset)},
        {"one\n\rtwo", "one\r\n\rtwo" + std::string(kReset) + "\r\n"},
    };
    for (const auto& c : cases) {
        {
            host::AnsiConsole console(pty.Slave());
            console.Write(c.written);
        }
        EXPECT_EQ(pty.Output(c.expected.size()), c.expected) << c.written;
    }
}

// Uses each kind of output and ends in an open line; as plain text only the two written strings
// may remain.
void DrawSomething(host::AnsiConsole& console) {
    console.SetTextMode();
    console.SetBackground(Background::Blue);
    console.SetTextColor(28);
    console.Write("FAIL\n");
    console.Clear();
    console.Write("\rdone");
}

TEST_F(HostConsole, NoColorGivesPlainTextOnATerminal) {
    Environment set("NO_COLOR", "1");
    {
        host::AnsiConsole console(pty.Slave());
        EXPECT_FALSE(console.Styled());
        DrawSomething(console);
    }
    // Eleven bytes, with a bare "\n" at the end: plain output adds no carriage return.
    EXPECT_EQ(pty.Output(11), "FAIL\n\rdone\n");  // the line left open is ended
}

TEST_F(HostConsole, AnEmptyNoColorIsNotSet) {
    Environment empty("NO_COLOR", "");
    host::AnsiConsole console(pty.Slave());
    EXPECT_TRUE(console.Styled());
}

TEST(HostConsolePipe, APipeGetsPlainText) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        host::AnsiConsole console(fds[1]);
        EXPECT_FALSE(console.Styled());
        DrawSomething(console);
    }
    ::close(fds[1]);
    std::string out;
    char chunk[64];
    // Reading ends at 0, which comes only after the write end is closed, so the close above must
    // stay before this loop or it would block.
    for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, got);
    ::close(fds[0]);
    // Unlike on a terminal, the open last line gets no line break, so a pipe receives just what
    // was written.
    EXPECT_EQ(out, "FAIL\n\rdone");
}

}  // namespace
