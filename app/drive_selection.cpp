#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "app/banners.h"
#include "app/entry.h"
#include "app/firmware_upgrader.h"
#include "platform/printable_text.h"

namespace app {

using platform::Printable;

namespace {

// A line of the screen built in a buffer of its own; what does not fit is
// left off.
template <std::size_t N>
class LineText {
public:
    void Append(std::string_view part) {
        for (char c : part) {
            if (size_ < N) text_[size_++] = c;
        }
    }
    void Append(char c) { Append({&c, 1}); }
    std::string_view View() const { return {text_.data(), size_}; }

private:
    std::array<char, N> text_{};
    std::size_t size_ = 0;
};

std::size_t LongestName(const ide::ChannelList& channels) {
    std::size_t longest = 0;
    for (const ide::IdeChannel& channel : channels) longest = std::max(longest, channel.name.View().size());
    return longest;
}

// A position's line: "Check IDE #1 Master " in the probe, "0 : IDE #1 Master : "
// in the list. Each channel's name is padded to the longest of the run, so
// that the roles line up; with the legacy pair alone the lines are 20
// columns, as they always were.
LineText<48> PositionLabel(const ide::ChannelList& channels, ide::IdePosition position, bool listed) {
    LineText<48> label;
    if (listed) {
        label.Append(ide::PositionKey(position));
        label.Append(" : ");
    } else {
        label.Append("Check ");
    }
    const std::string_view name = channels.OfPosition(position).name.View();
    label.Append(name);
    for (std::size_t n = name.size(); n < LongestName(channels); ++n) label.Append(' ');
    label.Append(position % ide::kPositionsPerChannel == 0 ? " Master" : " Slave ");
    label.Append(listed ? " : " : " ");
    return label;
}

// The prompt's start and, after the keys, its end by task: a run that
// writes nothing does not say it will flash.
constexpr std::string_view kPromptStart = "\nPlease Choice ";
constexpr std::array<std::string_view, 3> kPromptEnds = {
    " to flash or press ESC to abort : ",
    " to read or press ESC to abort : ",
    " to verify or press ESC to abort : ",
};

// The prompt with the positions' keys: "0,1,2,3" for the legacy pair; past
// ten positions the letters as a range, "0-9,A-F", so that the line keeps
// within 80 columns with the key's echo.
LineText<96> PromptText(int positions, Task task) {
    LineText<96> prompt;
    prompt.Append(kPromptStart);
    if (positions <= 10) {
        for (int position = 0; position < positions; ++position) {
            if (position > 0) prompt.Append(',');
            prompt.Append(ide::PositionKey(position));
        }
    } else {
        prompt.Append("0-9,A");
        if (positions > 11) {
            prompt.Append('-');
            prompt.Append(ide::PositionKey(positions - 1));
        }
    }
    prompt.Append(kPromptEnds[static_cast<std::size_t>(task)]);
    return prompt;
}

constexpr std::string_view kNotDetected = "drive not detected.";

constexpr std::string_view kExpectedModel = "ATAPI-CDROM-DRIVE";
// Only these characters of the firmware version are compared with 73KV.
constexpr std::string_view kExpectedVersion = "73KV";
constexpr std::array<std::size_t, 3> kComparedVersionChars = {0, 1, 3};

// What the probe found at one position.
struct ProbeEntry {
    std::uint16_t present = 0;
    char model[40] = {};
};
using ProbeTable = std::array<ProbeEntry, ide::kMaxPositions>;

std::uint32_t PositionBit(ide::IdePosition position) { return 1u << position; }

void Write(platform::Console& console, std::uint8_t color, std::string_view text) {
    console.SetTextColor(color);
    console.Write(text);
}

void WriteParts(platform::Console& console, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) console.Write(part);
}

// Points the upgrader at a position; no port is touched.
void SetPosition(FirmwareUpgrader& upgrader, ide::IdePosition position) {
    upgrader.channel = upgrader.channels.OfPosition(position);
    upgrader.driveSelect = ide::DriveSelectOf(position);
}

// Selects the position's device and asks it who it is. The drive access is
// pointed at the channel first: a channel whose interrupt must be masked is
// written nIEN before anything else of it.
bool IdentifyAt(FirmwareUpgrader& upgrader, ide::IdePosition position) {
    upgrader.drive->SetChannel(upgrader.channel);
    upgrader.SelectPosition(position);
    if (!upgrader.drive->Inquiry()) return false;
    upgrader.drive->GetDriveInfo(upgrader.driveInfo);
    return true;
}

void ProbePosition(FirmwareUpgrader& upgrader, ide::IdePosition position, ProbeEntry& entry) {
    SetPosition(upgrader, position);
    upgrader.platform.console.SetTextColor(color::Text);
    WriteParts(upgrader.platform.console, {"\n", PositionLabel(upgrader.channels, position, false).View(), " "});
    if (!IdentifyAt(upgrader, position)) return;
    (*upgrader.probeAnswers)[position] = upgrader.driveInfo;
    if (upgrader.driveInfo.deviceType != ide::kDeviceTypeCdrom) return;
    entry.present = 1;
    std::strncpy(entry.model, upgrader.driveInfo.model, sizeof entry.model - 1);
}

// With more than the legacy pair the probe's lines have pushed the title
// off the screen: the list starts on a clean screen under it, and its up to
// 16 lines and the prompt fit 80 x 25. The probe's last line is ended
// first, for a console that keeps what it was sent (a serial one, a log).
void ListPositions(platform::Console& console, const ide::ChannelList& channels, const ProbeTable& probe) {
    if (!channels.LegacyOnly()) {
        console.Write("\n");
        console.Clear();
        ShowTitle(console);
    }
    for (ide::IdePosition position = 0; position < channels.PositionCount(); ++position) {
        const ProbeEntry& entry = probe[position];
        WriteParts(console, {"\n", PositionLabel(channels, position, true).View(), " ",
                             entry.present != 0 ? Printable(entry.model) : "Doesn't exist "});
    }
    if (channels.LeftOut() > 0) {
        const bool one = channels.LeftOut() == 1;
        char text[96];
        std::snprintf(text, sizeof text, "\n%u more IDE channel%s found %s not listed: 73KV lists %d positions at most.",
                      static_cast<unsigned>(channels.LeftOut()), one ? "" : "s", one ? "is" : "are", ide::kMaxPositions);
        console.Write(text);
    }
}

// The longest a stop request waits to be seen at the prompt.
constexpr std::uint32_t kKeyWaitSliceMs = 50;

// The next key, echoed; Esc once the user asks the process to stop. Nothing
// but the user is waited for, so the keyboard waits without polling.
int WaitForKey(platform::Platform& platform) {
    for (;;) {
        if (platform.process.StopRequested()) return platform::kKeyEsc;
        if (platform.keyboard.WaitForKey(kKeyWaitSliceMs)) return platform.keyboard.ReadKeyEcho();
    }
}

// The position a key names, either letter case; -1 for any other key.
ide::IdePosition PositionOfKey(int key) {
    if (key >= '0' && key <= '9') return key - '0';
    if (key >= 'A' && key <= 'Z') return key - 'A' + 10;
    if (key >= 'a' && key <= 'z') return key - 'a' + 10;
    return -1;
}

// The position chosen, or -1 for Esc. When no key can come any more the
// answer is Esc too: waiting on would never end.
ide::IdePosition ReadChoice(platform::Platform& platform, int positions, Task task) {
    const LineText<96> prompt = PromptText(positions, task);
    platform.console.Write(prompt.View());
    for (;;) {
        const int key = WaitForKey(platform);
        if (key == platform::kKeyEsc || key == platform::kEndOfInput) return -1;
        if (const ide::IdePosition chosen = PositionOfKey(key); chosen >= 0 && chosen < positions) return chosen;
        platform.console.Write(prompt.View());
    }
}

bool ModelMatches(const ide::DriveInfo& info) {
    return std::strncmp(info.model, kExpectedModel.data(), kExpectedModel.size()) == 0;
}

// Only characters of the text count: past its end the field may still hold
// what an earlier drive's longer version left there.
bool VersionMatches(const ide::DriveInfo& info) {
    const std::size_t length = std::strlen(info.firmwareVersion);
    return std::all_of(kComparedVersionChars.begin(), kComparedVersionChars.end(), [&](std::size_t i) {
        return i < length && info.firmwareVersion[i] == kExpectedVersion[i];
    });
}

// Every drive sent the entry is remembered, so that it is taken out of
// flash mode again on the way out whatever the answer.
bool SendFlashModeEntry(FirmwareUpgrader& upgrader, ide::IdePosition position) {
    upgrader.flashEntryPositions |= PositionBit(position);
    return upgrader.Flash().EnterFlashMode();
}

void ShowDriveReady(FirmwareUpgrader& upgrader) {
    platform::Console& console = upgrader.platform.console;
    Write(console, color::Success, "\nok.");
    console.SetTextColor(color::Information);
    WriteParts(console, {"\nDevice : ", Printable(upgrader.driveInfo.model)});
    WriteParts(console, {"\nFirmware version : ", Printable(upgrader.driveInfo.firmwareVersion)});
}

// The chosen drive: identified again, checked, disc stopped, into flash
// mode. Esc or a stop request during its waits is the user's answer, not the
// drive's: the run ends as at the prompt, and no vendor command is sent.
std::int16_t TakeChosenDrive(FirmwareUpgrader& upgrader, ide::IdePosition choice) {
    SetPosition(upgrader, choice);
    upgrader.takenPosition = choice;
    if (!IdentifyAt(upgrader, choice)) return upgrader.drive->UserAborted() ? kEscape : kNoAnswer;
    upgrader.chosenDriveInfo = upgrader.driveInfo;
    platform::Console& console = upgrader.platform.console;
    if (!ModelMatches(upgrader.driveInfo)) {
        WriteParts(console, {"\n", kWrongModelText});
        return kWrongModel;
    }
    if (!VersionMatches(upgrader.driveInfo)) {
        WriteParts(console, {"\n", kWrongVersionText});
        return kWrongVersion;
    }
    upgrader.takenPositionChecked = true;
    upgrader.drive->StopUnit();
    if (upgrader.drive->UserAborted()) return kEscape;
    if (!SendFlashModeEntry(upgrader, choice)) {
        Write(console, color::NotDetected, kNotDetected);
        return upgrader.platform.process.StopRequested() ? kEscape : kNoAnswer;
    }
    ShowDriveReady(upgrader);
    return kDriveReady;
}

}  // namespace

void FirmwareUpgrader::SelectPosition(ide::IdePosition position) {
    platform.ports.Out8(channels.OfPosition(position).commandBase + ide::reg::DriveHead, ide::DriveSelectOf(position));
}

std::int16_t FirmwareUpgrader::SelectDrive() {
    ProbeTable probe{};
    probeAnswers.emplace();
    takenPosition = -1;
    takenPositionChecked = false;
    for (ide::IdePosition position = channels.PositionCount() - 1; position >= 0; --position) {
        ProbePosition(*this, position, probe[position]);
    }
    ListPositions(platform.console, channels, probe);
    if (std::none_of(probe.begin(), probe.end(), [](const ProbeEntry& entry) { return entry.present != 0; })) {
        platform.process.AddClosingNote(platform.noDriveNote);
    }
    const ide::IdePosition choice = ReadChoice(platform, channels.PositionCount(), task);
    if (choice < 0) return kEscape;
    if (probe[choice].present == 0) return kNotPresent;
    return TakeChosenDrive(*this, choice);
}

// The run goes on only with the drive the user chose and this run checked,
// so only that drive is sent the entry again; every other position is shown
// as not detected without a port access.
std::uint8_t FirmwareUpgrader::RetryDrives() {
    Write(platform.console, color::Text, "\nRetry ...");
    for (ide::IdePosition position = channels.PositionCount() - 1; position >= 0; --position) {
        SetPosition(*this, position);
        platform.console.SetTextColor(color::Text);
        WriteParts(platform.console, {"\n", PositionLabel(channels, position, false).View(), " "});
        if (position != takenPosition || !takenPositionChecked) {
            Write(platform.console, color::NotDetected, kNotDetected);
            continue;
        }
        SelectPosition(position);
        // Already showing the flash-mode status: not a state to go on from.
        if (platform.ports.In8(channel.commandBase + ide::reg::Status) == flash::FlashReady) return 0;
        if (SendFlashModeEntry(*this, position)) {
            Write(platform.console, color::Success, "ok.");
            return 1;
        }
        Write(platform.console, color::NotDetected, kNotDetected);
    }
    return 0;
}

}  // namespace app
