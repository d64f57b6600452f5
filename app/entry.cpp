#include "app/entry.h"

#include <algorithm>
#include <cstdio>

#include "app/banners.h"
#include "app/firmware_upgrader.h"

namespace app {

namespace {

constexpr std::string_view kExpectedBaseName = "73KV";
constexpr float kProgramVersion = 1.30f;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

void ShowPass(platform::Console& console, bool largeBanners) {
    console.SetTextColor(color::Success);
    if (largeBanners) {
        for (std::string_view line : kLargePass) console.Write(line);
    } else {
        console.Write(kShortPass);
    }
}

}  // namespace

bool ProgramNameAccepted(std::string_view path) {
    // Drive and directory end at the last separator; the extension starts
    // at the last dot after it.
    const std::size_t separator = path.find_last_of("\\/:");
    std::string_view file = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t dot = file.find_last_of('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    return EqualIgnoringCase(file, kExpectedBaseName);
}

void ShowTitle(platform::Console& console) {
    console.SetBackground(platform::Background::Blue);
    console.SetTextColor(color::Text);
    console.Write("#~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~#\n");
    console.Write("|");
    char title[64];
    std::snprintf(title, sizeof title, "   CDROM Firmware Upgrade Program (V%4.2f)  ", static_cast<double>(kProgramVersion));
    console.SetTextColor(color::Title);
    console.Write(title);
    console.SetTextColor(color::Text);
    console.Write("|\n");
    console.Write("#-------------------------------------------#\n");
}

int RunProgram(platform::Platform& platform, const FirmwareImage& image, std::span<const std::string_view> args) {
    if (args.empty() || !ProgramNameAccepted(args[0])) {
        platform.process.WriteStdout(kFileNameError);
        return kExitFileName;
    }
    platform::Console& console = platform.console;
    console.SetTextMode();
    console.Clear();
    ShowTitle(console);
    console.SetBackground(platform::Background::Black);
    const std::uint32_t start = platform.clock.NowHundredths();

    FirmwareUpgrader upgrader(platform, image);
    upgrader.ParseCommandLine(static_cast<std::int16_t>(args.size()), args);
    if (upgrader.RunUpgrade() != 1) return kExitQuietStop;

    const std::uint32_t seconds = (platform.clock.NowHundredths() - start) / 100;
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "\nElasped time spent : %2u sec\n", static_cast<unsigned>(seconds));
    console.SetTextColor(color::Information);
    console.Write(elapsed);
    ShowPass(console, upgrader.largeBanners);
    console.SetTextColor(color::Normal);
    console.SetBackground(platform::Background::Black);
    return kExitPass;
}

}  // namespace app
