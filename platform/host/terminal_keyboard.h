#pragma once
#include <unistd.h>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace host {

// Keys from a terminal, or from whatever else the fd is (a pipe, a file).
// On a terminal, keys come at once and unechoed; Ctrl-C stays a signal. The
// terminal's modes are put back when the keyboard goes, or by
// TerminalRestore on any other way out; while the process is stopped from
// the shell (Ctrl-Z), and set up again when it comes back.
//
// Enter is 13 whether CR or LF arrives. A key that sends an escape sequence
// (ESC [ ... final, ESC O x) is one platform::kOtherKey; ESC with nothing
// after it within kEscapeWaitMs is Esc. Once the fd has ended, every read
// gives platform::kEndOfInput.
class TerminalKeyboard final : public platform::Keyboard {
public:
    static constexpr int kEscapeWaitMs = 50;

    explicit TerminalKeyboard(platform::Console& echo, int fd = STDIN_FILENO);
    ~TerminalKeyboard() override;
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    bool KeyWaiting() override;
    // In poll(2), which a signal ends at once.
    bool WaitForKey(std::uint32_t ms) override;
    int ReadKey() override;
    int ReadKeyEcho() override;

    bool OnTerminal() const { return terminal_; }

private:
    static constexpr int kNoByte = -1;  // nothing within the wait
    static constexpr int kEnded = -2;

    // The next byte, waiting at most timeoutMs (-1: for ever).
    int NextByte(int timeoutMs);
    int ReadAfterEscape();
    void SkipControlSequence();

    platform::Console& echo_;
    int fd_;
    bool terminal_ = false;
    bool ended_ = false;
    int pending_ = kNoByte;  // a byte read ahead after ESC
};

}  // namespace host
