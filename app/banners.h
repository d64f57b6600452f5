/*
 * Holds the screen's text colours and the PASS and FAIL banners, each in a short form and a
 * nine-line form. ShowPass, for one, sets a colour and then writes either the short text or the
 * nine lines in order. The length check at the end runs at compile time, so an edit that drops a
 * trailing space from a large banner stops the build.
 */
#pragma once
#include <array>
#include <string_view>

namespace app {

// Text colours of the system's screen.
namespace color {
inline constexpr std::uint8_t Normal = 7;
inline constexpr std::uint8_t Success = 10;
inline constexpr std::uint8_t Information = 11;
inline constexpr std::uint8_t Error = 12;
inline constexpr std::uint8_t NotDetected = 13;
inline constexpr std::uint8_t Title = 14;
inline constexpr std::uint8_t Text = 15;
inline constexpr std::uint8_t BlinkingFail = 28;
}  // namespace color

inline constexpr std::string_view kShortPass = "\nP A S S !\n";
// Unlike the pass text, this one ends without a newline, so whatever is written next continues on
// the same row.
inline constexpr std::string_view kShortFail = "\n>>>F A I L !";

// The nine-line banners of "/F"; each line begins with its newline and
// keeps its trailing spaces.
inline constexpr std::array<std::string_view, 9> kLargePass = {
    "\n  PPPPPPPPPPP         P         PPPPPPPPPPP   PPPPPPPPPPP",
    "\n  P         P        P P        P             P          ",
    "\n  P         P       P   P       P             P          ",
    "\n  P         P      P     P      P             P          ",
    "\n  PPPPPPPPPPP     P       P     PPPPPPPPPPP   PPPPPPPPPPP",
    "\n  P              PPPPPPPPPPP              P             P",
    "\n  P             P           P             P             P",
    "\n  P            P             P            P             P",
    "\n  P           P               P PPPPPPPPPPP   PPPPPPPPPPP",
};

inline constexpr std::array<std::string_view, 9> kLargeFail = {
    "\n  FFFFFFFFFFF         F             FFFFF     F         ",
    "\n  F                  F F              F       F         ",
    "\n  F                 F   F             F       F         ",
    "\n  F                F     F            F       F         ",
    "\n  FFFFFFFFF       F       F           F       F         ",
    "\n  F              FFFFFFFFFFF          F       F         ",
    "\n  F             F           F         F       F         ",
    "\n  F            F             F        F       F         ",
    "\n  F           F               F     FFFFF     FFFFFFFFFF",
};

constexpr bool AllLinesLong(const std::array<std::string_view, 9>& lines, std::size_t length) {
    for (std::string_view line : lines) {
        if (line.size() != length) return false;
    }
    return true;
}
// The lengths count the leading newline: 58 for PASS is the newline and 57 columns, 57 for FAIL is
// the newline and 56 columns.
static_assert(AllLinesLong(kLargePass, 58) && AllLinesLong(kLargeFail, 57));

}  // namespace app
