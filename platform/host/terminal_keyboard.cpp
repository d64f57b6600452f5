#include "platform/host/terminal_keyboard.h"

#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/terminal_restore.h"

namespace host {
namespace {

constexpr int kEscape = 0x1B;
// Longer than any key's escape sequence, so a stray one cannot swallow keys.
constexpr int kMaxSequenceBytes = 16;

bool IsFinalByte(int byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

TerminalKeyboard::TerminalKeyboard(platform::Console& echo, int fd) : echo_(echo), fd_(fd) {
    termios original{};
    if (::tcgetattr(fd_, &original) != 0) return;
    terminal_ = true;
    termios modes = original;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    modes.c_lflag |= ISIG;
    // A read returns as soon as one byte is there; poll decides whether to read.
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    TerminalRestore::HoldModes(fd_, original, modes);
    ::tcsetattr(fd_, TCSANOW, &modes);
}

TerminalKeyboard::~TerminalKeyboard() {
    if (terminal_) TerminalRestore::RestoreModes();
}

bool TerminalKeyboard::KeyWaiting() { return WaitForKey(0); }

bool TerminalKeyboard::WaitForKey(std::uint32_t ms) {
    if (pending_ != kNoByte || ended_) return true;
    pollfd in{fd_, POLLIN, 0};
    constexpr std::uint32_t kLongestPollMs = 0x7FFFFFFF;
    // Hang-up and errors count: the read that follows reports the end. A
    // signal (a stop request) ends the wait with no key.
    return ::poll(&in, 1, static_cast<int>(std::min(ms, kLongestPollMs))) > 0 && in.revents != 0;
}

int TerminalKeyboard::ReadKey() {
    const int byte = NextByte(-1);
    if (byte == kEnded) return platform::kEndOfInput;
    if (byte == '\r' || byte == '\n') return '\r';
    if (byte == kEscape) return ReadAfterEscape();
    return byte;
}

int TerminalKeyboard::ReadKeyEcho() {
    const int key = ReadKey();
    if (key >= 0x20 && key <= 0x7E) {
        const char ch = static_cast<char>(key);
        echo_.Write(std::string_view(&ch, 1));
    }
    return key;
}

int TerminalKeyboard::ReadAfterEscape() {
    const int next = NextByte(kEscapeWaitMs);
    if (next == '[') {
        SkipControlSequence();
        return platform::kOtherKey;
    }
    if (next == 'O') {
        NextByte(kEscapeWaitMs);
        return platform::kOtherKey;
    }
    // Anything else is a key of its own, typed after Esc.
    if (next >= 0) pending_ = next;
    return platform::kKeyEsc;
}

void TerminalKeyboard::SkipControlSequence() {
    int byte = NextByte(kEscapeWaitMs);
    // The Linux console's F1 to F5 send ESC [ [ A to E.
    if (byte == '[') byte = NextByte(kEscapeWaitMs);
    for (int count = 1; byte >= 0 && !IsFinalByte(byte) && count < kMaxSequenceBytes; ++count) {
        byte = NextByte(kEscapeWaitMs);
    }
}

int TerminalKeyboard::NextByte(int timeoutMs) {
    if (pending_ != kNoByte) {
        const int byte = pending_;
        pending_ = kNoByte;
        return byte;
    }
    while (!ended_) {
        pollfd in{fd_, POLLIN, 0};
        const int ready = ::poll(&in, 1, timeoutMs);
        if (ready == 0) return kNoByte;
        if (ready < 0 && errno == EINTR) continue;
        unsigned char byte = 0;
        const ssize_t got = ready > 0 ? ::read(fd_, &byte, 1) : -1;
        if (got == 1) return byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        ended_ = true;
    }
    return kEnded;
}

}  // namespace host
