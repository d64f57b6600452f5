#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The Linux console, and the PC's text screen, are 80 columns wide and keep
// nothing that scrolls off: every text for a person fits them.
inline constexpr std::size_t kConsoleColumns = 80;

// The text with each line broken at spaces so that none is wider than
// columns; a line's continuations keep its indent. Only a word wider than a
// line (a long path) is cut. Texts that carry outside values (paths, names,
// the system's reasons) go through this, as their length is not known.
inline std::string WrapToColumns(std::string_view text, std::size_t columns = kConsoleColumns) {
    std::string wrapped;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        const bool ended = end < text.size();
        text.remove_prefix(ended ? end + 1 : end);

        const std::string_view indent = line.substr(0, std::min(line.find_first_not_of(' '), columns / 2));
        std::size_t column = 0;  // of the output line, 0 before its first word
        std::size_t at = indent.size();
        while (at < line.size()) {
            const std::size_t start = std::min(line.find_first_not_of(' ', at), line.size());
            if (start == line.size()) break;
            const std::size_t stop = std::min(line.find(' ', start), line.size());
            std::string_view word = line.substr(start, stop - start);
            const std::string_view gap = line.substr(at, start - at);
            at = stop;
            if (column != 0 && column + gap.size() + word.size() <= columns) {
                wrapped.append(gap).append(word);
                column += gap.size() + word.size();
                continue;
            }
            for (;;) {
                if (column != 0) wrapped += '\n';
                const std::string_view piece = word.substr(0, columns - indent.size());
                wrapped.append(indent).append(piece);
                column = indent.size() + piece.size();
                word.remove_prefix(piece.size());
                if (word.empty()) break;
            }
        }
        if (ended) wrapped += '\n';
    }
    return wrapped;
}

}  // namespace platform
