#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace sim {

// The 80 x 25 colour text screen: a character and an attribute byte per
// cell (bits 0-3 text colour, 4-6 background, 7 blink), a cursor, line
// breaks, carriage returns and scrolling. It also keeps a transcript of
// everything written, with its colours, for what has scrolled away or been
// overwritten since.
class ScreenModel final : public platform::Console {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    struct Cell {
        char ch = ' ';
        std::uint8_t attribute = 0x07;
    };
    struct Segment {
        std::uint8_t attribute;
        std::string text;
    };

    // platform::Console
    void SetTextMode() override;
    void Clear() override;
    void SetTextColor(std::uint8_t color) override;
    void SetBackground(platform::Background background) override;
    void Write(std::string_view text) override;

    const Cell& At(int row, int column) const { return cells_[row][column]; }
    // One row's characters, trailing blanks removed.
    std::string Row(int row) const;
    // All rows joined with "\n", trailing blank rows removed.
    std::string Text() const;
    std::uint8_t Attribute() const { return attribute_; }
    int CursorRow() const { return row_; }
    int CursorColumn() const { return column_; }
    bool TextModeSet() const { return textModeSet_; }

    // Every Write in order, merged where the attribute stays the same.
    const std::vector<Segment>& Segments() const { return segments_; }
    // The plain text of every Write in order.
    const std::string& Transcript() const { return transcript_; }

    static constexpr std::uint8_t MakeAttribute(std::uint8_t color, platform::Background background) {
        return static_cast<std::uint8_t>((color & 0x0F) | (static_cast<std::uint8_t>(background) << 4) |
                                         ((color & 0x10) != 0 ? 0x80 : 0x00));
    }

private:
    void Put(char ch);
    void NewLine();

    std::array<std::array<Cell, kColumns>, kRows> cells_{};
    int row_ = 0;
    int column_ = 0;
    std::uint8_t color_ = 7;
    platform::Background background_ = platform::Background::Black;
    std::uint8_t attribute_ = 0x07;
    bool textModeSet_ = false;
    std::vector<Segment> segments_;
    std::string transcript_;
};

}  // namespace sim
