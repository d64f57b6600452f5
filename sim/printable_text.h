#pragma once
#include <string>
#include <string_view>

namespace sim {

// Text from outside (a scenario's values, file names) as it may reach the
// terminal: every byte that is not printable ASCII becomes '?', so that no
// escape sequence can act on the screen or the terminal's settings.
inline std::string PrintableText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return shown;
}

}  // namespace sim
