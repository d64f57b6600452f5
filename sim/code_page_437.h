#pragma once
#include <cstdint>

namespace sim {

// The glyph the PC's text screen shows for a byte in code page 437, as a
// Unicode code point: the ASCII characters, the graphic symbols in place of
// the control bytes (0x00 shows blank), and the letters, box drawing and
// mathematical signs above 0x7F. Every one is a character that XML 1.0 takes.
char16_t Cp437Glyph(std::uint8_t byte);

}  // namespace sim
