/*
 * Rewrites one console line in place with the step's name and a percentage, and puts a lasting
 * text behind it the first time it finds a stop request held.
 */
#include "app/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/banners.h"

namespace app {

void ProgressLine::Show(std::uint32_t done, std::uint32_t total) {
    // The product is formed in 64 bits, since done * 100 passes 32 bits from 42,949,673 on; total
    // must not be zero.
    const std::uint64_t percent = std::min<std::uint64_t>(std::uint64_t{done} * 100 / total, 100);
    char line[40];
    const int length = std::snprintf(line, sizeof line, "\r%.*s.....%2u%%", static_cast<int>(step_.size()),
                                     step_.data(), static_cast<unsigned>(percent));
    console_.SetTextColor(color::Text);
    console_.Write(line);
    if (!stopAcknowledged_ && process_.StopRequestHeld()) {
        stopAcknowledged_ = true;
        // After the widest figure, "100%", so that no later figure reaches it.
        const std::size_t widest = 1 + step_.size() + std::string_view(".....100%").size();
        // Both counts include the carriage return: for "Updating" at 50% written is 17 and widest
        // 18, so one space is added.
        const std::size_t written = static_cast<std::size_t>(std::max(length, 0));
        console_.SetTextColor(color::Error);
        console_.Write(std::string(widest > written ? widest - written : 0, ' ') + std::string(kStopHeldText));
    }
}

}  // namespace app
