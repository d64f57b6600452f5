#include "stick/menu/stick_menu.h"

#include <algorithm>

#include "record/sha256.h"
#include "stick/menu/stick_paths.h"

namespace menu {

namespace {

constexpr std::uint32_t kNoticeSeconds = 3;
// --history of a log of the 64 MiB 73KV reads comes to less.
constexpr std::size_t kMaxHistoryBytes = 16u << 20;
constexpr std::size_t kPageLines = 22;

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

StickMenu::StickMenu(const MenuSystem& system, MenuSetup setup)
    : sys_(system), setup_(std::move(setup)), unflashed_(sys_.files, setup_.unflashedMarker) {}

void StickMenu::Say(const std::string& text) { sys_.console.Write(text); }

void StickMenu::Clear() { sys_.console.Clear(); }

int StickMenu::Key(std::optional<std::uint32_t> timeoutMs) {
    const std::uint64_t startUs = sys_.clock.NowMicros();
    for (;;) {
        if (left_) return kEnd;
        // A request that came meanwhile wins over the keys typed with it.
        if (restartPending_ || sys_.requests.TakeRestart()) {
            restartPending_ = false;
            return kRestart;
        }
        if (sys_.requests.TakeStop()) return kStop;
        const std::uint64_t nowUs = sys_.clock.NowMicros();
        decoder_.Expire(nowUs);
        if (const std::optional<int> key = decoder_.Take()) return *key;
        if (ended_) return kEnd;
        std::uint64_t waitUs = std::uint64_t{kLookSliceMs} * 1000;
        if (timeoutMs) {
            const std::uint64_t endUs = startUs + std::uint64_t{*timeoutMs} * 1000;
            if (nowUs >= endUs) return kNoKey;
            waitUs = std::min(waitUs, endUs - nowUs);
        }
        if (const std::optional<std::uint64_t> deadline = decoder_.DeadlineUs()) {
            waitUs = std::min(waitUs, *deadline > nowUs ? *deadline - nowUs : 0);
        }
        const int byte = sys_.keys.NextByte(static_cast<std::uint32_t>((waitUs + 999) / 1000));
        if (byte == KeyBytes::kEnded) {
            ended_ = true;
        } else if (byte >= 0) {
            decoder_.Feed(static_cast<std::uint8_t>(byte), sys_.clock.NowMicros());
        }
    }
}

void StickMenu::Run() {
    if (!WaitForEarlierRun()) return;
    // Flashing starts by itself once per boot: a menu that init started
    // again, after the one before it died, waits for a key.
    if (sys_.files.Exists(setup_.startedMarker)) start_ = false;
    sys_.files.MakeFolders(setup_.startedMarker);
    ReleaseEarlierMount();
    if (!FirstSteps()) return;
    Clear();
    Say(setup_.bootCd ? "73KV boot CD: looking for the USB stick (any FAT stick with a folder 73KV) ...\n"
                      : "73KV stick: looking for the stick's partition (label " + std::string(kStickLabel) + ") ...\n");
    std::uint32_t lookMs = setup_.firstLookMs;
    for (;;) {
        const bool found = FindStick(lookMs);
        lookMs = 0;
        if (left_ || ended_) return;
        if (!found) start_ = false;
        if (found ? !Menu() : !Lost(LookForStick())) return;
    }
}

// A menu that ended (its process killed) may have left its 73KV running:
// nothing is mounted or run again until that one ends.
bool StickMenu::WaitForEarlierRun() {
    if (!sys_.runs.Busy()) return true;
    Say("\nA run of 73KV that an earlier menu started is still going: waiting for it to\n"
        "end before anything else is done. Do not switch the PC off.\n");
    while (sys_.runs.Busy()) {
        const int key = Key(kLookSliceMs);
        if (key == kEnd) return false;
    }
    return true;
}

// An earlier menu's mount would make this one's fail.
void StickMenu::ReleaseEarlierMount() {
    if (!sys_.volumes.At(setup_.stickPoint)) return;
    sys_.volumes.Sync();
    if (!sys_.volumes.Unmount(setup_.stickPoint)) sys_.volumes.Detach(setup_.stickPoint);
}

bool StickMenu::FirstSteps() {
    if (!setup_.bootCd) return true;
    // Once per boot: the menu may start again with the CD long out.
    if (sys_.files.Exists(setup_.cdOutMarker)) return true;
    Clear();
    Say("73KV boot CD: everything it needs is in memory now.\n\n"
        "Take the CD out of the drive: that drive is the one to be flashed.\n"
        "Put in the USB stick that holds 73KV/FIRMWARE.BIN (any FAT stick with a\n"
        "folder 73KV), then press Enter.   P: power off   B: reboot\n");
    for (;;) {
        const int key = Key(std::nullopt);
        if (key == kEnd) return false;
        if (!LeaveKeys(key)) return false;
        if (key != kKeyEnter) continue;
        const std::optional<bool> disc = setup_.discInDrive ? setup_.discInDrive() : std::nullopt;
        if (disc.value_or(false)) {
            Say("\nThe CD is still in the drive: take it out (the drive's button), then press Enter.\n");
            continue;
        }
        sys_.files.MakeFolders(setup_.cdOutMarker);
        return true;
    }
}

// FIRMWARE.BIN in the stick's 73KV folder, in any letter case.
void StickMenu::Assess() {
    firmwareBytes_ = 0;
    firmware_.clear();
    for (const StickFiles::Entry& entry : sys_.files.List(Join(setup_.stickPoint, kFolder))) {
        if (Upper(entry.name) == "FIRMWARE.BIN") {
            firmware_ = Join(kFolder, entry.name);
            firmwareBytes_ = entry.bytes;
        }
    }
    if (ReadOnly()) {
        offer_ = Offer::None;
    } else {
        offer_ = !firmware_.empty() && firmwareBytes_ >= 1 && firmwareBytes_ <= 65536 ? Offer::Flash : Offer::Read;
    }
}

// The firmware file's size, the 16-bit sum of its bytes (the check sum that
// 73KV shows at the end of a run) and its SHA-256.
void StickMenu::ShowFirmware() {
    const std::optional<std::vector<std::uint8_t>> bytes =
        sys_.files.Read(Join(setup_.stickPoint, firmware_), 65536);
    if (!bytes) {
        Say("Firmware: " + firmware_ + " cannot be read.\n");
        return;
    }
    unsigned sum = 0;
    for (std::uint8_t b : *bytes) sum = (sum + b) & 0xFFFF;
    char hex[8];
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 4; ++i) hex[i] = kDigits[(sum >> (12 - 4 * i)) & 0xF];
    hex[4] = 0;
    Say("Firmware: " + firmware_ + ", " + std::to_string(bytes->size()) + " bytes, check sum " + hex + "\n");
    Say("SHA-256:  " + record::Sha256Hex(*bytes) + "\n");
}

void StickMenu::ShowMenu() {
    Say("\n");
    if (stick_.volume.dirty) {
        Say("The stick was not taken out properly last time (its file system is marked as\n"
            "in use): files written then may be damaged. Check it on another PC soon.\n");
    }
    switch (offer_) {
        case Offer::None:
            Say("The stick is write-protected (read-only): 73KV can save no backup and no\n"
                "record on it, so nothing is run. Unlock it (its switch): E, then put it back.\n"
                "H: history   E: take the stick out   P: power off   B: reboot\n");
            return;
        case Offer::Read:
            if (firmware_.empty()) {
                Say("No firmware file: copy it to 73KV/FIRMWARE.BIN on the stick on another PC.\n");
            } else {
                Say("The firmware file " + firmware_ + " holds " + std::to_string(firmwareBytes_) +
                    " bytes, not 1 to 65536:\nit is not a firmware file. Copy the right one over it on another PC.\n");
            }
            Say("Enter: read a drive only, into 73KV/BACKUP/ (the drive is not written)\n"
                "H: history   E: take the stick out   P: power off   B: reboot\n");
            return;
        case Offer::Flash:
            ShowFirmware();
            Say("Enter: flash (another drive)   R: read only   V: verify   H: history\n"
                "E: take the stick out   P: power off   B: reboot\n");
            return;
    }
}

// The flash a few seconds after the start, unless Esc or a stop request;
// the seconds are the clock's, so that no stray key shortens them.
bool StickMenu::FlashSoon() {
    ShowFirmware();
    Say("Flashing starts in 3 s, with a backup to 73KV/BACKUP/ (Enter: now, Esc: menu)\n");
    const std::uint64_t endUs = sys_.clock.NowMicros() + std::uint64_t{kNoticeSeconds} * 1'000'000;
    for (std::uint64_t nowUs = sys_.clock.NowMicros(); nowUs < endUs; nowUs = sys_.clock.NowMicros()) {
        const int key = Key(static_cast<std::uint32_t>((endUs - nowUs + 999) / 1000));
        if (key == kEnd || !LeaveKeys(key)) return false;
        if (key == kKeyEnter) break;
        if (key == kKeyEsc || key == kStop) return true;
    }
    StartRun(Task::Flash);
    return true;
}

// P, B and Ctrl-Alt-Del, on every screen; false once the PC is left.
bool StickMenu::LeaveKeys(int key) {
    // A wait that passed is no key between the two.
    if (key == kNoKey) return true;
    if (key == kRestart) key = 'B';
    if (key != confirm_) confirm_ = 0;
    if (key == 'P') return Leave(true, key);
    if (key == 'B') return Leave(false, key);
    return true;
}

// After a run that left the drive without working firmware, only when the
// key comes twice.
bool StickMenu::Leave(bool powerOff, int key) {
    const std::string name(1, static_cast<char>(key));
    if (unflashed_.Set() && confirm_ != key) {
        confirm_ = key;
        Say("\nThe drive is not flashed: the last run changed it and did not pass, so it may\n"
            "hold no working firmware. Run again (Enter); press " + name + " again to " +
            (powerOff ? "power off" : "reboot") + " anyway.\n");
        return true;
    }
    Clear();
    Say("Writing everything to the stick ...\n");
    sys_.volumes.Sync();
    sys_.volumes.Unmount(setup_.stickPoint);
    Say("The stick can be pulled out.\n");
    if (powerOff) {
        sys_.power.PowerOff();
    } else {
        sys_.power.Reboot();
    }
    left_ = true;
    return false;
}

bool StickMenu::History() {
    Clear();
    const std::string text = sys_.runs.Output(setup_.stickPoint, {"--history", std::string(kLog)}, kMaxHistoryBytes);
    // A page at a time, as the screen holds it.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        Say(text.substr(at, end - at) + "\n");
        at = end + 1;
        if (++lines == kPageLines && at < text.size()) {
            lines = 0;
            Say("-- more: a key --");
            const int key = Key(std::nullopt);
            Say("\r                 \r");
            if (key == kEnd) return false;
            if (key == kRestart) restartPending_ = true;
            if (key == kKeyEsc || key == kRestart || key == 'Q') break;
        }
    }
    Say("Press a key for the menu.\n");
    const int key = Key(std::nullopt);
    if (key == kEnd) return false;
    if (key == kRestart) restartPending_ = true;
    return true;
}

// The menu of the mounted stick, until the stick is to be found again;
// false once the menu ends.
bool StickMenu::Menu() {
    Assess();
    // A stick with a warning shows it first.
    if (start_ && offer_ == Offer::Flash && !stick_.volume.dirty && RoomEnough()) {
        start_ = false;
        if (!FlashSoon() || left_) return false;
    }
    start_ = false;
    if (!Mounted()) return true;
    ShowMenu();
    for (;;) {
        const int key = Key(std::nullopt);
        if (key == kEnd) return false;
        if (!LeaveKeys(key)) return false;
        bool ran = true;
        if (key == kKeyEnter && offer_ == Offer::Flash) {
            StartRun(Task::Flash);
        } else if ((key == kKeyEnter && offer_ == Offer::Read) || (key == 'R' && offer_ != Offer::None)) {
            StartRun(Task::Read);
        } else if (key == 'V' && offer_ == Offer::Flash) {
            StartRun(Task::Verify);
        } else if (key == 'H') {
            if (!History()) return false;
        } else if (key == 'E') {
            return Eject();
        } else {
            ran = false;
        }
        if (left_) return false;
        if (!ran) continue;
        if (!Mounted()) return true;
        ShowMenu();
    }
}

}  // namespace menu
