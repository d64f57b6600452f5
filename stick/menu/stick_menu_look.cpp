// The menu's look for the stick: which partition it is, mounting it, and
// the screens while there is none or it is unclear which.
#include <algorithm>

#include "stick/menu/stick_menu.h"
#include "stick/menu/stick_paths.h"

namespace menu {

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
    return Judge(FindCandidates(sys_.devices, isStick), setup_.bootSerial, accepted_);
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

}  // namespace menu
