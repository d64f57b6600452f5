// The picture of the simulated screen.
#include <expat.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/code_page_437.h"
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

// The character data of every text element, when the document is
// well-formed XML; the parser's complaint with its line otherwise.
struct ParsedSvg {
    bool wellFormed = false;
    std::string error;
    std::string text;  // UTF-8, as the parser hands it over
};

ParsedSvg ParseSvg(const std::string& svg) {
    ParsedSvg parsed;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &parsed.text);
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* chars, int length) {
        static_cast<std::string*>(data)->append(chars, static_cast<std::size_t>(length));
    });
    parsed.wellFormed = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    if (!parsed.wellFormed) {
        parsed.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                       std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    return parsed;
}

// Every byte a cell can hold: all but the line break and the return, which
// move the cursor.
TEST(ScreenSvg, EveryByteInACellBecomesWellFormedXmlShowingThePcsGlyph) {
    sim::ScreenModel screen;
    screen.SetTextMode();
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\n' && b != '\r') bytes += static_cast<char>(b);
    }
    screen.Write(bytes);
    const ParsedSvg parsed = ParseSvg(sim::ScreenSvg(screen));
    ASSERT_TRUE(parsed.wellFormed) << parsed.error;
    // Glyphs of 01, 03, 08, 10, 1B, 1F; ASCII and 7F; 80, B0, DB, E0; FE, FF.
    for (const char* glyph : {"\u263A", "\u2665", "\u25D8", "\u25BA", "\u2190", "\u25BC", "%&'()*",
                              "0123456789:;<=>?@ABC", "xyz{|}~\u2302", "\u00C7\u00FC", "\u2591\u2592\u2593\u2502",
                              "\u2588", "\u03B1\u00DF", "\u25A0\u00A0"}) {
        EXPECT_NE(parsed.text.find(glyph), std::string::npos) << glyph;
    }
}

TEST(ScreenSvg, EachOfTheCodePagesGlyphsIsItsOwnAndAnXmlCharacterThatNoControlIs) {
    std::set<char16_t> glyphs;
    for (int b = 0; b < 256; ++b) {
        const char16_t glyph = sim::Cp437Glyph(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && (glyph < 0x80 || glyph >= 0xA0) &&
                    (glyph < 0xD800 || glyph > 0xDFFF) && glyph < 0xFFFE)
            << b;
        if (b != 0) glyphs.insert(glyph);  // 0x00 shows blank, as the space does
    }
    EXPECT_EQ(glyphs.size(), 255u);
    EXPECT_EQ(sim::Cp437Glyph(0x00), u' ');
    EXPECT_EQ(sim::Cp437Glyph(0x0A), u'\u25D9');
    EXPECT_EQ(sim::Cp437Glyph(0x0D), u'\u266A');
}

}  // namespace
