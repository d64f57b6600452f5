/*
 * Writes a failure's error line and then the large or the short banner, and leaves the console in
 * its normal colours.
 */
#include "app/failure_screen.h"

#include <cstdio>

#include "app/banners.h"

namespace app {

void ShowFailure(platform::Console& console, ErrorCode code, bool largeBanners) {
    char line[96];
    // The code itself is the index, so the messages must stay in the enum's order.
    const std::string_view message = kErrorMessages[static_cast<std::size_t>(code)];
    std::snprintf(line, sizeof line, "\n\n>>>ERR:%.*s\n", static_cast<int>(message.size()), message.data());
    console.SetTextColor(color::Error);
    console.Write(line);
    console.SetTextColor(color::BlinkingFail);
    if (largeBanners) {
        for (std::string_view bannerLine : kLargeFail) console.Write(bannerLine);
    } else {
        console.Write(kShortFail);
    }
    console.SetTextColor(color::Normal);
    console.SetBackground(platform::Background::Black);
    console.Write("\n");
}

}  // namespace app
