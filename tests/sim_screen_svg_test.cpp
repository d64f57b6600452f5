// The picture of the simulated screen.
#include <gtest/gtest.h>

#include "sim/screen_model.h"
#include "sim/screen_svg.h"
#include "support/text_count.h"

namespace {

TEST(ScreenSvg, DrawsEachCellInItsColoursAndBlinksOnlyBlinkingText) {
    sim::ScreenModel screen;
    screen.SetTextMode();
    screen.SetBackground(platform::Background::Blue);
    screen.SetTextColor(14);
    screen.Write("A<&");
    screen.SetBackground(platform::Background::Black);
    screen.SetTextColor(28);  // light red, blinking
    screen.Write("\nF A");
    const std::string svg = sim::ScreenSvg(screen);

    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"400\"", 0), 0u);
    // The blue cells of row 0, and nothing else but the black screen.
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"27\" height=\"16\" fill=\"#0000AA\"/>"), std::string::npos);
    EXPECT_EQ(test::CountOf(svg, "<rect"), 2);
    // Each character at its own column; markup escaped.
    EXPECT_NE(svg.find("<text x=\"0 9 18\" y=\"12\" fill=\"#FFFF55\">A&lt;&amp;</text>"), std::string::npos);
    EXPECT_NE(svg.find("<text x=\"0 9 18\" y=\"28\" fill=\"#FF5555\">F A<animate attributeName=\"opacity\""),
              std::string::npos);
    EXPECT_EQ(test::CountOf(svg, "<animate"), 1);
    EXPECT_EQ(svg, sim::ScreenSvg(screen));
}

}  // namespace
