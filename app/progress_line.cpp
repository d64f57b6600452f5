#include "app/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/banners.h"

namespace app {

void ProgressLine::Show(std::uint32_t done, std::uint32_t total) {
    const std::uint64_t percent = std::min<std::uint64_t>(std::uint64_t{done} * 100 / total, 100);
    char line[40];
    const int length = std::snprintf(line, sizeof line, "\r%.*s.....%2u%%", static_cast<int>(step_.size()),
                                     step_.data(), static_cast<unsigned>(percent));
    console_.SetTextColor(color::Text);
    console_.Write(line);
    AcknowledgeHeldStop(static_cast<std::size_t>(std::max(length, 1)) - 1);
}

void ProgressLine::AcknowledgeHeldStop(std::size_t column) {
    if (stopAcknowledged_ || !process_.StopRequestHeld()) return;
    stopAcknowledged_ = true;
    // After the widest figure, "100%", so that no figure reaches it.
    const std::size_t widest = step_.size() + std::string_view(".....100%").size();
    console_.SetTextColor(color::Error);
    console_.Write(std::string(widest > column ? widest - column : 0, ' ') + std::string(kStopHeldText));
}

}  // namespace app
