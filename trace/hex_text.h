#pragma once
#include <cstdio>
#include <string>

namespace trace {

// A number as the replay's report writes it: "0x" and digits hexadecimal
// digits at least, upper case.
inline std::string HexText(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace trace
