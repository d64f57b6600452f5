#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

enum class Background : std::uint8_t { Black = 0, Blue = 1 };

// The 80 x 25 colour text screen. Text colours are the sixteen colours of the
// PC text palette (0 to 15); adding 16 makes the characters blink. In written
// text "\n" moves to the start of the next line and "\r" to the start of the
// current one.
class Console {
public:
    virtual ~Console() = default;
    virtual void SetTextMode() = 0;
    virtual void Clear() = 0;
    virtual void SetTextColor(std::uint8_t color) = 0;
    virtual void SetBackground(Background background) = 0;
    virtual void Write(std::string_view text) = 0;
};

}  // namespace platform
