#pragma once
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace host {

// The text screen on a terminal, through ANSI escape sequences. The terminal
// cannot change mode or size, so setting the text mode clears it to light
// grey on black; lines wrap and scroll as the terminal does.
//
// When the fd is not a terminal, or NO_COLOR is set, only the text goes out,
// without any escape sequence. NO_BLINK set names a screen that cannot blink
// (the Linux frame-buffer console shows blink as a dark grey background):
// blinking text is drawn in bright white on its own colour instead, so that
// a failure's banner still stands out. On a terminal, a program that ends with the
// cursor mid-line has its line ended; other output keeps its bytes as the
// screen wrote them.
class AnsiConsole final : public platform::Console {
public:
    explicit AnsiConsole(int fd = STDOUT_FILENO);
    ~AnsiConsole() override;
    AnsiConsole(const AnsiConsole&) = delete;
    AnsiConsole& operator=(const AnsiConsole&) = delete;

    void SetTextMode() override;
    void Clear() override;
    void SetTextColor(std::uint8_t color) override;
    void SetBackground(platform::Background background) override;
    void Write(std::string_view text) override;

    // False when only plain text goes out.
    bool Styled() const { return styled_; }

private:
    void SendAttributes();
    // What TerminalRestore writes on the way out, for where the cursor is.
    void HoldEnding();
    void NoteLineEnd(bool atLineStart);

    int fd_;
    bool terminal_;
    bool styled_;
    bool blinks_;
    bool atLineStart_ = true;
    std::uint8_t color_ = 7;
    platform::Background background_ = platform::Background::Black;
    std::string buffer_;
};

}  // namespace host
