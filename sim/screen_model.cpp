/*
 * Emulates a text screen in memory. Write records the text in the transcript and the coloured
 * segments, then sends it character by character through Put, which moves the cursor and lets
 * NewLine scroll. Colour changes only recompute attribute_, which later writes and cleared cells
 * take.
 */
#include "sim/screen_model.h"

namespace sim {

void ScreenModel::SetTextMode() {
    textModeSet_ = true;
    color_ = 7;
    background_ = platform::Background::Black;
    attribute_ = MakeAttribute(color_, background_);
    Clear();
}

void ScreenModel::Clear() {
    for (auto& line : cells_) line.fill(Cell{' ', attribute_});
    row_ = 0;
    column_ = 0;
}

void ScreenModel::SetTextColor(std::uint8_t color) {
    color_ = color & 0x1F;
    attribute_ = MakeAttribute(color_, background_);
}

void ScreenModel::SetBackground(platform::Background background) {
    background_ = background;
    attribute_ = MakeAttribute(color_, background_);
}

void ScreenModel::Write(std::string_view text) {
    if (text.empty()) return;
    transcript_.append(text);
    if (!segments_.empty() && segments_.back().attribute == attribute_) {
        segments_.back().text.append(text);
    } else {
        segments_.push_back({attribute_, std::string(text)});
    }
    for (char ch : text) Put(ch);
}

void ScreenModel::Put(char ch) {
    if (ch == '\n') {
        NewLine();
        return;
    }
    if (ch == '\r') {
        column_ = 0;
        return;
    }
    // Wraps late: a character in column 79 leaves column_ at 80, so a line break right after 80
    // characters moves down one row, not two.
    if (column_ == kColumns) NewLine();
    cells_[row_][column_] = Cell{ch, attribute_};
    ++column_;
}

void ScreenModel::NewLine() {
    column_ = 0;
    if (row_ + 1 < kRows) {
        ++row_;
        return;
    }
    for (int r = 1; r < kRows; ++r) cells_[r - 1] = cells_[r];
    cells_[kRows - 1].fill(Cell{' ', attribute_});
}

std::string ScreenModel::Row(int row) const {
    std::string line;
    for (const Cell& cell : cells_[row]) line.push_back(cell.ch);
    // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

std::string ScreenModel::Text() const {
    std::string text;
    for (int r = 0; r < kRows; ++r) {
        text += Row(r);
        text += '\n';
    }
    text.erase(text.find_last_not_of('\n') + 1);
    return text;
}

}  // namespace sim
