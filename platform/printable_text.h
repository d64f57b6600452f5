#pragma once
#include <string>
#include <string_view>

namespace platform {

// The one replacement for a byte that is not printable ASCII.
inline constexpr char kUnprintableShownAs = '?';

// Text from outside (a drive's answer, a file name, a scenario's value) as
// it may reach a person's screen or terminal: printable ASCII stays as it
// is, every other byte becomes kUnprintableShownAs, so that no control byte
// or escape sequence acts on the screen or the terminal's settings.
inline std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (c < 0x20 || c > 0x7E) c = kUnprintableShownAs;
    }
    return shown;
}

}  // namespace platform
