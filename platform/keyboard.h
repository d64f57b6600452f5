#pragma once
#include <cstdint>

namespace platform {

inline constexpr int kKeyEsc = 27;
// What a read gives once no key can ever come again (standard input ended).
inline constexpr int kEndOfInput = -1;
// What a read gives for a key that sends an escape sequence (arrows, F-keys):
// one key that is neither Esc nor a character.
inline constexpr int kOtherKey = 0x100;

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // True when a key, or the end of input, is waiting to be read.
    virtual bool KeyWaiting() = 0;
    // As KeyWaiting, once a key or the end of input comes or ms have passed,
    // without keeping the processor busy meanwhile: for a program that waits
    // for nothing but the user. Timer ticks go on arriving, and a stop
    // request may end the wait sooner.
    virtual bool WaitForKey(std::uint32_t ms) = 0;
    // Waits for one key; kEndOfInput when none can come.
    virtual int ReadKey() = 0;
    // As ReadKey, and shows a printable key on the screen.
    virtual int ReadKeyEcho() = 0;
};

}  // namespace platform
