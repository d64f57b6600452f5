#include "platform/host/ansi_console.h"

#include <array>
#include <cstdlib>

#include "platform/host/fd_write.h"
#include "platform/host/terminal_restore.h"

namespace host {
namespace {

// Colours back to the terminal's own, cursor shown: what the terminal gets
// back however the process ends. A program that ends mid-line also ends the
// line, so that the shell's prompt starts on a line of its own.
constexpr std::string_view kReset = "\x1b[0m\x1b[?25h";
constexpr std::string_view kResetEndLine = "\x1b[0m\x1b[?25h\r\n";
constexpr std::string_view kEndLine = "\n";  // plain text: the terminal adds its own return

// The PC text palette in ANSI SGR foreground codes. The PC puts blue at bit 0
// and red at bit 2, ANSI the other way round; 8 to 15 are the bright ones.
constexpr std::array<std::uint8_t, 16> kForeground = {
    30, 34, 32, 36, 31, 35, 33, 37,  // black blue green cyan red magenta brown light-grey
    90, 94, 92, 96, 91, 95, 93, 97,  // dark-grey and the light ones, yellow, white
};
constexpr std::array<std::uint8_t, 2> kBackground = {40, 44};  // black, blue
constexpr std::uint8_t kBlinkBit = 0x10;

constexpr std::uint8_t kBrightWhite = 97;
constexpr std::uint8_t kForegroundToBackground = 10;  // SGR 31 red text, 41 red background

bool Unset(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
}

}  // namespace

AnsiConsole::AnsiConsole(int fd) : fd_(fd), terminal_(::isatty(fd) == 1), styled_(terminal_ && Unset("NO_COLOR")), blinks_(Unset("NO_BLINK")) {
    if (terminal_) HoldEnding();
}

AnsiConsole::~AnsiConsole() {
    if (terminal_) TerminalRestore::RestoreResetText();
}

void AnsiConsole::HoldEnding() {
    if (styled_) {
        TerminalRestore::HoldResetText(fd_, atLineStart_ ? kReset : kResetEndLine);
    } else {
        TerminalRestore::HoldResetText(fd_, atLineStart_ ? std::string_view() : kEndLine);
    }
}

void AnsiConsole::NoteLineEnd(bool atLineStart) {
    if (!terminal_ || atLineStart == atLineStart_) return;
    atLineStart_ = atLineStart;
    HoldEnding();
}

void AnsiConsole::SetTextMode() {
    color_ = 7;
    background_ = platform::Background::Black;
    if (!styled_) return;
    WriteAll(fd_, "\x1b[0;37;40m\x1b[2J\x1b[H");
    NoteLineEnd(true);
}

void AnsiConsole::Clear() {
    if (!styled_) return;
    WriteAll(fd_, "\x1b[2J\x1b[H");
    NoteLineEnd(true);
}

void AnsiConsole::SetTextColor(std::uint8_t color) {
    color_ = color & 0x1F;
    SendAttributes();
}

void AnsiConsole::SetBackground(platform::Background background) {
    background_ = background;
    SendAttributes();
}

void AnsiConsole::SendAttributes() {
    if (!styled_) return;
    const bool blink = (color_ & kBlinkBit) != 0;
    std::uint8_t foreground = kForeground[color_ & 0x0F];
    std::uint8_t background = kBackground[static_cast<std::size_t>(background_) & 1];
    if (blink && !blinks_) {
        background = kForeground[color_ & 0x07] + kForegroundToBackground;
        foreground = kBrightWhite;
    }
    // From a reset each time, so that blink goes off again without a code of its own.
    std::string sgr = "\x1b[0;" + std::to_string(foreground) + ';' + std::to_string(background);
    if (blink && blinks_) sgr += ";5";
    sgr += 'm';
    WriteAll(fd_, sgr);
}

void AnsiConsole::Write(std::string_view text) {
    if (text.empty()) return;
    NoteLineEnd(text.back() == '\n');
    if (!styled_) {
        WriteAll(fd_, text);
        return;
    }
    // The terminal's own output processing may be off (another program may
    // have left it so): a line break goes out as return and line feed.
    buffer_.clear();
    for (char ch : text) {
        if (ch == '\n') buffer_ += '\r';
        buffer_ += ch;
    }
    WriteAll(fd_, buffer_);
}

}  // namespace host
