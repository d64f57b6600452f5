#include "stick/menu/stick_menu.h"

#include <algorithm>

#include "record/sha256.h"
#include "stick/menu/room.h"
#include "stick/menu/run_names.h"

namespace menu {

namespace {

constexpr std::string_view kFolder = "73KV";  // on the stick; 73KV runs in the stick's top folder
constexpr std::string_view kLog = "73KV/LOG.JSONL";
constexpr std::string_view kBackups = "73KV/BACKUP";
constexpr std::string_view kTraces = "73KV/TRACE";
constexpr std::string_view kPassed = "73KV/TRACE/PASSED";  // traces of runs that passed: the ones that make room
constexpr std::uint32_t kLookSliceMs = 500;
constexpr std::uint32_t kNoticeSeconds = 3;
// --history of a log of the 64 MiB 73KV reads comes to less.
constexpr std::size_t kMaxHistoryBytes = 16u << 20;
constexpr std::size_t kPageLines = 22;

std::string Join(std::string_view a, std::string_view b) { return std::string(a) + "/" + std::string(b); }

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

StickMenu::StickMenu(const MenuSystem& system, MenuSetup setup) : sys_(system), setup_(std::move(setup)) {}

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

// The boot CD's stick: any FAT partition with a folder 73KV, seen through
// a read-only mount of its own.
bool StickMenu::IsCdStick(const Partition& partition) {
    if (partition.name == stick_.partition.name && Mounted()) return true;
    sys_.files.MakeFolders(setup_.probePoint);
    if (!sys_.volumes.Mount(sys_.devices.DevicePath(partition), setup_.probePoint, true)) return false;
    const bool held = sys_.files.Exists(Join(setup_.probePoint, kFolder) + "/");
    if (!sys_.volumes.Unmount(setup_.probePoint)) sys_.volumes.Detach(setup_.probePoint);
    return held;
}

Look StickMenu::LookForStick() {
    std::function<bool(const Partition&)> isStick;
    if (setup_.bootCd) isStick = [this](const Partition& partition) { return IsCdStick(partition); };
    return Judge(FindCandidates(sys_.devices, setup_.bootSerial, isStick), setup_.bootSerial, accepted_);
}

bool StickMenu::Mounted() {
    if (device_.empty()) return false;
    const std::optional<Volumes::Mounted> at = sys_.volumes.At(setup_.stickPoint);
    if (!at) return false;
    const std::vector<Partition> partitions = sys_.devices.Partitions();
    return std::any_of(partitions.begin(), partitions.end(),
                       [&](const Partition& p) { return p.name == stick_.partition.name; });
}

bool StickMenu::ReadOnly() {
    const std::optional<Volumes::Mounted> at = sys_.volumes.At(setup_.stickPoint);
    return at && at->readOnly;
}

// The look made again: the mounted partition is still the one stick there is.
bool StickMenu::StillTheStick() {
    const Look look = LookForStick();
    return look.verdict == Look::Verdict::One && look.found[look.stick].Key() == stick_.Key();
}

// Mounts the stick, looking for up to lookMs while there is none (a USB
// stick is found seconds after the kernel starts); false when there is none,
// or it is not clear which partition it is.
bool StickMenu::FindStick(std::uint32_t lookMs) {
    if (Mounted() && StillTheStick()) return true;
    if (!device_.empty()) sys_.volumes.Detach(setup_.stickPoint);
    device_.clear();
    const std::uint64_t startUs = sys_.clock.NowMicros();
    bool shown = false;
    for (;;) {
        const Look look = LookForStick();
        if (look.verdict == Look::Verdict::One) {
            stick_ = look.found[look.stick];
            break;
        }
        const std::uint64_t spentMs = (sys_.clock.NowMicros() - startUs) / 1000;
        if (look.verdict != Look::Verdict::None || spentMs >= lookMs) {
            if (shown) Say("\n");
            return false;
        }
        // What it does and for how long, second by second.
        Say("\rLooking for the stick on the USB ports (up to " + std::to_string(lookMs / 1000) + " s): " +
            std::to_string(spentMs / 1000) + " s ");
        shown = true;
        const int key = Key(kLookSliceMs);
        if (key == kEnd) return false;
        if (!LeaveKeys(key)) return false;
    }
    if (shown) Say("\n");
    const std::string device = sys_.devices.DevicePath(stick_.partition);
    sys_.files.MakeFolders(setup_.stickPoint);
    if (!sys_.volumes.Mount(device, setup_.stickPoint, false)) return false;
    device_ = device;
    if (!ReadOnly()) {
        sys_.files.MakeFolders(Join(setup_.stickPoint, kBackups));
        sys_.files.MakeFolders(Join(setup_.stickPoint, kPassed));
    }
    return true;
}

void StickMenu::ShowLost(const Look& look) {
    Say("\n");
    const auto list = [&] {
        for (const Candidate& candidate : look.found) {
            Say("  /dev/" + candidate.partition.name + ": " + std::to_string(candidate.partition.sectors / 2048) +
                " MiB, serial " + candidate.volume.serial + ", label " + candidate.volume.label + "\n");
        }
    };
    switch (look.verdict) {
        case Look::Verdict::Several:
            Say(std::to_string(look.found.size()) + " partitions could be the stick: nothing is run while it is\n"
                "unclear which one it is. Pull out every stick but the one to work on:\n");
            list();
            Say("P: power off   B: reboot\n");
            return;
        case Look::Verdict::Copies:
            Say(std::to_string(look.found.size()) + " partitions carry the serial " + *setup_.bootSerial +
                " of the stick this PC started from: copies\n"
                "of one stick. Nothing is run: pull out every stick but the one this PC started from.\n");
            list();
            Say("P: power off   B: reboot\n");
            return;
        case Look::Verdict::Others:
            Say("Other sticks are in beside the one this PC started from (serial " + *setup_.bootSerial +
                "):\n"
                "nothing is run while they are. Pull them out, or press Enter to work on the one\n"
                "this PC started from, /dev/" + look.found[look.stick].partition.name + ", all the same.\n");
            list();
            Say("Enter: go on   P: power off   B: reboot\n");
            return;
        default:
            break;
    }
    Say("The stick's partition (label " + std::string(kStickLabel) + ") was not found: nothing is run.\n");
    if (!look.found.empty()) {
        Say("These are not the stick this PC started from (serial " + setup_.bootSerial.value_or("") + "):\n");
        list();
    }
    Say(setup_.bootCd      ? "Put in the USB stick (any FAT stick with a folder 73KV).\n"
        : setup_.bootSerial ? "Put the stick back in (the one this PC started from).\n"
                            : "Put the stick back in.\n");
    Say("P: power off   B: reboot\n");
}

// No stick, or it is unclear which: nothing runs until there is one again,
// or the technician accepts the others beside the PC's own stick.
bool StickMenu::Lost(const Look& first) {
    Look look = first;
    ShowLost(look);
    for (;;) {
        const int key = Key(kLookSliceMs);
        if (key == kEnd) return false;
        if (!LeaveKeys(key)) return false;
        if (key == kKeyEnter && look.verdict == Look::Verdict::Others) {
            for (const Candidate& candidate : look.found) accepted_.insert(candidate.Key());
        }
        const Look now = LookForStick();
        if (now.verdict == Look::Verdict::One) return true;
        // The list shown again when it changed.
        const auto keys = [](const Look& l) {
            std::vector<std::string> k;
            for (const Candidate& c : l.found) k.push_back(c.Key());
            return k;
        };
        if (now.verdict != look.verdict || keys(now) != keys(look)) ShowLost(now);
        look = now;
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

// The flash a few seconds after the start, unless Esc or a stop request.
bool StickMenu::FlashSoon() {
    ShowFirmware();
    Say("Flashing starts in 3 s, with a backup to 73KV/BACKUP/ (Enter: now, Esc: menu)\n");
    for (std::uint32_t second = 0; second < kNoticeSeconds; ++second) {
        const int key = Key(1000);
        if (key == kEnd) return false;
        if (key == kKeyEnter) break;
        if (key == kKeyEsc || key == kStop) return true;
        if (key == kRestart) {
            restartPending_ = true;  // taken at the menu
            return true;
        }
    }
    StartRun(Task::Flash);
    return true;
}

// P, B and Ctrl-Alt-Del, on every screen; false once the PC is left.
bool StickMenu::LeaveKeys(int key) {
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
    if (unflashed_ && confirm_ != key) {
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

// The stick unmounted, for taking it out with the PC on; back when it is in again.
bool StickMenu::Eject() {
    Say("\nWriting everything to the stick ...\n");
    sys_.volumes.Sync();
    if (!sys_.volumes.Unmount(setup_.stickPoint)) {
        Say("The stick could not be unmounted: do not pull it out.\n");
        return true;
    }
    device_.clear();
    Say("The stick can be pulled out now. Put it back in to go on.\nP: power off   B: reboot\n");
    bool gone = false;
    for (;;) {
        const int key = Key(kLookSliceMs);
        if (key == kEnd) return false;
        if (!LeaveKeys(key)) return false;
        // Gone once no partition carries its serial (others may stay in);
        // back once a stick is in again, under whatever name: the look
        // after this tells which.
        const Look look = LookForStick();
        const bool there = std::any_of(look.found.begin(), look.found.end(), [&](const Candidate& c) {
            return c.volume.serial == stick_.volume.serial;
        });
        if (!there) {
            gone = true;
        } else if (gone) {
            return true;
        }
    }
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

// Before each run: the stick is there, is still the one stick, and can be written.
bool StickMenu::Usable() {
    if (!Mounted()) {
        Say("The stick is not there: put it back in.\n");
        return false;
    }
    if (!StillTheStick()) {
        // The menu's loop shows what is in and waits.
        sys_.volumes.Sync();
        if (!sys_.volumes.Unmount(setup_.stickPoint)) sys_.volumes.Detach(setup_.stickPoint);
        device_.clear();
        Say("\nNothing is run: another stick is in, or the stick is not the one it was.\n");
        return false;
    }
    if (ReadOnly()) {
        Say("The stick is read-only now: nothing is run.\n");
        return false;
    }
    return true;
}

bool StickMenu::RoomEnough() {
    const Room room = MakeRoom(sys_.volumes, sys_.files, setup_.stickPoint, Join(setup_.stickPoint, kPassed));
    if (room.enough) return true;
    Say("The stick is full (" + std::to_string(room.freeKiB) + " KiB free): 73KV needs " +
        std::to_string(kRunNeedKiB) + " KiB for a run's trace,\n"
        "backup and record. Make room on another PC (copy the old backups and the\n"
        "traces in 73KV/TRACE/ off), then go on.\n");
    return false;
}

// A name that neither a backup nor a trace has.
void StickMenu::NewRun() {
    runStart_ = sys_.stamp.UnixSeconds();
    stem_ = RunStem(runStart_, stick_.volume.serial, [this](const std::string& stem) {
        return sys_.files.Exists(Join(setup_.stickPoint, kBackups) + "/" + stem + ".BIN") ||
               sys_.files.Exists(Join(setup_.stickPoint, kTraces) + "/" + stem + ".TRC") ||
               sys_.files.Exists(Join(setup_.stickPoint, kPassed) + "/" + stem + ".TRC");
    });
}

// Copied, on the disk, then removed: a power cut leaves it in one place
// or both, never in none.
void StickMenu::KeepPassedTrace() {
    const std::string from = Join(setup_.stickPoint, kTraces) + "/" + stem_ + ".TRC";
    const std::string to = Join(setup_.stickPoint, kPassed) + "/" + stem_ + ".TRC";
    if (sys_.files.Exists(from) && sys_.files.CopyAndFlush(from, to)) sys_.files.Remove(from);
}

bool StickMenu::StartRun(Task task) {
    if (!Usable() || !RoomEnough()) return false;
    if (sys_.runs.Busy()) {
        Say("A run of 73KV is still going: nothing else is run until it ends.\n");
        return false;
    }
    NewRun();
    const std::string backup = Join(kBackups, stem_ + ".BIN");
    const std::string trace = Join(kTraces, stem_ + ".TRC");
    std::vector<std::string> args;
    switch (task) {
        case Task::Flash: args = {"--image", firmware_, "--backup", backup, "--log", std::string(kLog)}; break;
        case Task::Read: args = {"--read", backup, "--log", std::string(kLog)}; break;
        case Task::Verify: args = {"--verify", "--image", firmware_, "--log", std::string(kLog)}; break;
    }
    // The stick's volume serial, for the service record.
    args.insert(args.end(), {"--trace", trace, "--trace-budget", std::to_string(kTraceBudgetKiB), "--stick",
                             stick_.volume.serial});
    // Keys typed before a run are not the program's: they would answer its prompt.
    sys_.keys.Discard();
    decoder_.Reset();
    Clear();
    const std::optional<int> ended = sys_.runs.Run(setup_.stickPoint, args);
    // Keys typed during the run are not the menu's, whatever it ended with;
    // nor are the stop requests, which were the program's.
    sys_.keys.Discard();
    decoder_.Reset();
    sys_.requests.TakeStop();
    sys_.requests.TakeRestart();
    if (!ended) {
        Say("A run of 73KV is still going: nothing else is run until it ends.\n");
        return false;
    }
    const int status = *ended;
    // Of a run that did not pass, the trace is what shows why: it stays.
    if (status == 0) KeepPassedTrace();
    sys_.volumes.Sync();
    if (!Mounted()) Say("\nThe stick was pulled out during the run: put it back before the next one.\n");
    Say("\nStarted " + StartText(runStart_) + "; its trace: " + trace + "\n");
    Say(OutcomeText(task, status, backup));
    if (task == Task::Flash) {
        unflashed_ = status != 0 && (unflashed_ || MayHaveChanged(task, status));
    } else if (task == Task::Verify && status == 0) {
        unflashed_ = false;
    }
    return true;
}

}  // namespace menu
