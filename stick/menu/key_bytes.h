#pragma once
#include <cstdint>

namespace menu {

// The terminal's bytes as typed, unechoed; Ctrl-C and Ctrl-\ stay signals.
class KeyBytes {
public:
    static constexpr int kNone = -1;   // nothing within the wait, or a signal came
    static constexpr int kEnded = -2;  // no byte can come any more
    virtual ~KeyBytes() = default;
    virtual int NextByte(std::uint32_t timeoutMs) = 0;
    // Drops every byte typed so far, and sets the terminal for single keys
    // again: a program run meanwhile set modes of its own.
    virtual void Discard() = 0;
};

}  // namespace menu
