#include <cstdio>
#include <cstdlib>

#include "app/banners.h"
#include "app/firmware_upgrader.h"
#include "timing/tick_countdown.h"

namespace app {

void FirmwareUpgrader::FailExit(ErrorCode code) {
    ReleaseImageBlocks();
    timing::RemoveTickHook(platform.timer);
    DestroyDrive();
    LeaveFlashModeEverywhere();

    platform::Console& console = platform.console;
    char line[96];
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
    platform.process.Exit(ExitStatusFor(code));
    std::abort();  // the compiler cannot see that a virtual Exit never returns
}

}  // namespace app
