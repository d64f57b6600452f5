#include "sim/screen_svg.h"

#include <array>
#include <cstdint>

#include "sim/code_page_437.h"

namespace sim {

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kBaseline = 12;  // from the top of the cell
constexpr int kFontSize = 15;  // a monospace glyph about as wide as its cell
// The text blinks as on the PC, about twice a second.
constexpr const char* kBlinkPeriod = "0.5s";

// The PC's text palette; backgrounds take the first eight.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

const char* Foreground(std::uint8_t attribute) { return kPalette[attribute & 0x0F]; }
int BackgroundIndex(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
bool Blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

// A cell's byte as the glyph the PC shows for it, in UTF-8, with the three
// characters that XML reserves in text written as references.
void AppendCell(std::string& out, char ch) {
    switch (ch) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        default: break;
    }
    const char16_t glyph = Cp437Glyph(static_cast<std::uint8_t>(ch));
    if (glyph < 0x80) {
        out += static_cast<char>(glyph);
    } else if (glyph < 0x800) {
        out += static_cast<char>(0xC0 | glyph >> 6);
        out += static_cast<char>(0x80 | (glyph & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | glyph >> 12);
        out += static_cast<char>(0x80 | (glyph >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (glyph & 0x3F));
    }
}

// The cells of a row from column `from` with the same attribute, up to `to`.
int RunEnd(const ScreenModel& screen, int row, int from, bool byBackground) {
    const std::uint8_t attribute = screen.At(row, from).attribute;
    int to = from + 1;
    while (to < ScreenModel::kColumns) {
        const std::uint8_t next = screen.At(row, to).attribute;
        if (byBackground ? BackgroundIndex(next) != BackgroundIndex(attribute) : next != attribute) break;
        ++to;
    }
    return to;
}

void AppendBackgrounds(std::string& out, const ScreenModel& screen, int row) {
    for (int from = 0, to = 0; from < ScreenModel::kColumns; from = to) {
        to = RunEnd(screen, row, from, true);
        const int background = BackgroundIndex(screen.At(row, from).attribute);
        if (background == 0) continue;
        out += "<rect x=\"" + std::to_string(from * kCellWidth) + "\" y=\"" + std::to_string(row * kCellHeight) +
               "\" width=\"" + std::to_string((to - from) * kCellWidth) + "\" height=\"" +
               std::to_string(kCellHeight) + "\" fill=\"" + kPalette[background] + "\"/>\n";
    }
}

// Every character is placed at its own cell, so that the columns line up
// whatever monospace font the viewer has.
void AppendTexts(std::string& out, const ScreenModel& screen, int row) {
    for (int from = 0, to = 0; from < ScreenModel::kColumns; from = to) {
        to = RunEnd(screen, row, from, false);
        int first = from, last = to;
        while (first < last && screen.At(row, first).ch == ' ') ++first;
        while (last > first && screen.At(row, last - 1).ch == ' ') --last;
        if (first == last) continue;
        const std::uint8_t attribute = screen.At(row, from).attribute;
        out += "<text x=\"";
        for (int column = first; column < last; ++column) {
            if (column > first) out += ' ';
            out += std::to_string(column * kCellWidth);
        }
        out += "\" y=\"" + std::to_string(row * kCellHeight + kBaseline) + "\" fill=\"" + Foreground(attribute) + "\">";
        for (int column = first; column < last; ++column) AppendCell(out, screen.At(row, column).ch);
        if (Blinks(attribute)) {
            out += "<animate attributeName=\"opacity\" values=\"1;0\" dur=\"";
            out += kBlinkPeriod;
            out += "\" calcMode=\"discrete\" repeatCount=\"indefinite\"/>";
        }
        out += "</text>\n";
    }
}

}  // namespace

std::string ScreenSvg(const ScreenModel& screen) {
    const int width = ScreenModel::kColumns * kCellWidth;
    const int height = ScreenModel::kRows * kCellHeight;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
    for (int row = 0; row < ScreenModel::kRows; ++row) AppendBackgrounds(out, screen, row);
    out += "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"" + std::to_string(kFontSize) +
           "\" xml:space=\"preserve\">\n";
    for (int row = 0; row < ScreenModel::kRows; ++row) AppendTexts(out, screen, row);
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace sim
