#pragma once
#include <termios.h>
#include <unistd.h>

#include "stick/menu/key_bytes.h"

namespace menu {

// The terminal's bytes, at once and unechoed, Ctrl-C and Ctrl-\ left as
// signals. Echo stays off between reads too: keys typed while the menu is
// busy do not show on the screen.
class TtyKeyBytes final : public KeyBytes {
public:
    explicit TtyKeyBytes(int fd = STDIN_FILENO);
    ~TtyKeyBytes() override;
    TtyKeyBytes(const TtyKeyBytes&) = delete;
    TtyKeyBytes& operator=(const TtyKeyBytes&) = delete;

    // In poll(2), which a signal ends at once.
    int NextByte(std::uint32_t timeoutMs) override;
    void Discard() override;

private:
    void SetModes();

    int fd_;
    bool terminal_ = false;
    bool ended_ = false;
    termios original_{};
};

}  // namespace menu
