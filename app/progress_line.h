#pragma once
#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "platform/process.h"

namespace app {

// What the progress line appends once a stop request is held: the user who
// pressed Ctrl-C sees at once that it came, and why nothing stops yet.
inline constexpr std::string_view kStopHeldText = "  Stop held until the write ends: do not switch off!";

// "\r<step>.....NN%", each figure overwriting the one before: done of total
// as a truncated percentage. An image that ends mid-chunk has its last chunk
// end past the length, so the figure stops at 100. A stop request held
// meanwhile is acknowledged after the figure, once: later figures rewrite
// only the start of the line and leave it standing.
class ProgressLine {
public:
    ProgressLine(platform::Console& console, platform::Process& process, std::string_view step)
        : console_(console), process_(process), step_(step) {}

    void Show(std::uint32_t done, std::uint32_t total);

private:
    platform::Console& console_;
    platform::Process& process_;
    std::string_view step_;
    bool stopAcknowledged_ = false;
};

}  // namespace app
