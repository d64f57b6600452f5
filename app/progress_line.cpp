#include "app/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "app/banners.h"

namespace app {

void WriteProgressLine(platform::Console& console, std::string_view step, std::uint32_t done, std::uint32_t total) {
    const std::uint64_t percent = std::min<std::uint64_t>(std::uint64_t{done} * 100 / total, 100);
    char line[40];
    std::snprintf(line, sizeof line, "\r%.*s.....%2u%%", static_cast<int>(step.size()), step.data(),
                  static_cast<unsigned>(percent));
    console.SetTextColor(color::Text);
    console.Write(line);
}

}  // namespace app
