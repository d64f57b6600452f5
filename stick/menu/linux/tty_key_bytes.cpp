#include "stick/menu/linux/tty_key_bytes.h"

#include <poll.h>

#include <cerrno>

namespace menu {

TtyKeyBytes::TtyKeyBytes(int fd) : fd_(fd) {
    terminal_ = ::tcgetattr(fd_, &original_) == 0;
    SetModes();
}

TtyKeyBytes::~TtyKeyBytes() {
    if (terminal_) ::tcsetattr(fd_, TCSANOW, &original_);
}

void TtyKeyBytes::SetModes() {
    if (!terminal_) return;
    termios modes = original_;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    modes.c_lflag |= ISIG;
    modes.c_iflag |= ICRNL;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &modes);
}

int TtyKeyBytes::NextByte(std::uint32_t timeoutMs) {
    if (ended_) return kEnded;
    pollfd in{fd_, POLLIN, 0};
    const int ready = ::poll(&in, 1, static_cast<int>(timeoutMs));
    if (ready <= 0) return kNone;  // the wait passed, or a signal came
    unsigned char byte = 0;
    const ssize_t got = ::read(fd_, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return kNone;
    ended_ = true;
    return kEnded;
}

void TtyKeyBytes::Discard() {
    SetModes();
    if (terminal_) {
        ::tcflush(fd_, TCIFLUSH);
        return;
    }
    // Not a terminal: what is waiting now is read and dropped.
    for (int count = 0; count < 4096; ++count) {
        pollfd in{fd_, POLLIN, 0};
        if (::poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) return;
        unsigned char byte = 0;
        if (::read(fd_, &byte, 1) != 1) return;
    }
}

}  // namespace menu
