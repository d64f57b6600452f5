#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <string_view>

#include "app/banners.h"
#include "app/firmware_upgrader.h"
#include "platform/printable_text.h"

namespace app {

using platform::Printable;

namespace {

struct PositionLabels {
    std::string_view probe;
    std::string_view list;
};

constexpr std::array<PositionLabels, ide::kPositionCount> kPositionLabels = {{
    {"Check IDE #1 Master ", "0 : IDE #1 Master : "},
    {"Check IDE #1 Slave  ", "1 : IDE #1 Slave  : "},
    {"Check IDE #2 Master ", "2 : IDE #2 Master : "},
    {"Check IDE #2 Slave  ", "3 : IDE #2 Slave  : "},
}};
static_assert(std::all_of(kPositionLabels.begin(), kPositionLabels.end(),
                          [](const PositionLabels& l) { return l.probe.size() == 20 && l.list.size() == 20; }));

// By task: a run that writes nothing does not say it will flash.
constexpr std::array<std::string_view, 3> kPrompts = {
    "\nPlease Choice 0,1,2,3 to flash or press ESC to abort : ",
    "\nPlease Choice 0,1,2,3 to read or press ESC to abort : ",
    "\nPlease Choice 0,1,2,3 to verify or press ESC to abort : ",
};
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
using ProbeTable = std::array<ProbeEntry, ide::kPositionCount>;

std::uint8_t PositionBit(ide::IdePosition position) { return static_cast<std::uint8_t>(1u << position); }

void Write(platform::Console& console, std::uint8_t color, std::string_view text) {
    console.SetTextColor(color);
    console.Write(text);
}

void WriteParts(platform::Console& console, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) console.Write(part);
}

// Points the upgrader at a position; no port is touched.
void SetPosition(FirmwareUpgrader& upgrader, ide::IdePosition position) {
    upgrader.basePort = ide::IdePortTable[position].basePort;
    upgrader.driveSelect = ide::IdePortTable[position].driveSelect;
}

// Selects the position's device and asks it who it is.
bool IdentifyAt(FirmwareUpgrader& upgrader, ide::IdePosition position) {
    upgrader.SelectPosition(position);
    upgrader.drive->SetBasePort(upgrader.basePort);
    if (!upgrader.drive->Inquiry()) return false;
    upgrader.drive->GetDriveInfo(upgrader.driveInfo);
    return true;
}

void ProbePosition(FirmwareUpgrader& upgrader, ide::IdePosition position, ProbeEntry& entry) {
    SetPosition(upgrader, position);
    upgrader.platform.console.SetTextColor(color::Text);
    WriteParts(upgrader.platform.console, {"\n", kPositionLabels[position].probe, " "});
    if (!IdentifyAt(upgrader, position)) return;
    (*upgrader.probeAnswers)[position] = upgrader.driveInfo;
    if (upgrader.driveInfo.deviceType != ide::kDeviceTypeCdrom) return;
    entry.present = 1;
    std::strncpy(entry.model, upgrader.driveInfo.model, sizeof entry.model - 1);
}

void ListPositions(platform::Console& console, const ProbeTable& probe) {
    for (ide::IdePosition position = 0; position < ide::kPositionCount; ++position) {
        const ProbeEntry& entry = probe[position];
        WriteParts(console, {"\n", kPositionLabels[position].list, " ",
                             entry.present != 0 ? Printable(entry.model) : "Doesn't exist "});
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

// The position chosen, or -1 for Esc. When no key can come any more the
// answer is Esc too: waiting on would never end.
ide::IdePosition ReadChoice(platform::Platform& platform, Task task) {
    const std::string_view prompt = kPrompts[static_cast<std::size_t>(task)];
    platform.console.Write(prompt);
    for (;;) {
        const int key = WaitForKey(platform);
        if (key == platform::kKeyEsc || key == platform::kEndOfInput) return -1;
        if (key >= '0' && key < '0' + ide::kPositionCount) return key - '0';
        platform.console.Write(prompt);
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
    const ide::IdePortEntry& entry = ide::IdePortTable[position];
    platform.ports.Out8(entry.basePort + ide::reg::DriveHead, entry.driveSelect);
}

std::int16_t FirmwareUpgrader::SelectDrive() {
    ProbeTable probe{};
    probeAnswers.emplace();
    takenPosition = -1;
    takenPositionChecked = false;
    for (ide::IdePosition position = ide::kPositionCount - 1; position >= 0; --position) {
        ProbePosition(*this, position, probe[position]);
    }
    ListPositions(platform.console, probe);
    const ide::IdePosition choice = ReadChoice(platform, task);
    if (choice < 0) return kEscape;
    if (probe[choice].present == 0) return kNotPresent;
    return TakeChosenDrive(*this, choice);
}

// The run goes on only with the drive the user chose and this run checked,
// so only that drive is sent the entry again; every other position is shown
// as not detected without a port access.
std::uint8_t FirmwareUpgrader::RetryDrives() {
    Write(platform.console, color::Text, "\nRetry ...");
    for (ide::IdePosition position = ide::kPositionCount - 1; position >= 0; --position) {
        SetPosition(*this, position);
        platform.console.SetTextColor(color::Text);
        WriteParts(platform.console, {"\n", kPositionLabels[position].probe, " "});
        if (position != takenPosition || !takenPositionChecked) {
            Write(platform.console, color::NotDetected, kNotDetected);
            continue;
        }
        SelectPosition(position);
        // Already showing the flash-mode status: not a state to go on from.
        if (platform.ports.In8(basePort + ide::reg::Status) == flash::FlashReady) return 0;
        if (SendFlashModeEntry(*this, position)) {
            Write(platform.console, color::Success, "ok.");
            return 1;
        }
        Write(platform.console, color::NotDetected, kNotDetected);
    }
    return 0;
}

}  // namespace app
