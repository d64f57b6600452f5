#pragma once
#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace app {

// "\r<step>.....NN%", overwriting the line before: done of total as a
// truncated percentage. An image that ends mid-chunk has its last chunk end
// past the length, so the figure stops at 100.
void WriteProgressLine(platform::Console& console, std::string_view step, std::uint32_t done, std::uint32_t total);

}  // namespace app
