// The menu's runs of 73KV: the checks before, the names, the run and what
// it says and keeps after.
#include "stick/menu/room.h"
#include "stick/menu/run_names.h"
#include "stick/menu/stick_menu.h"
#include "stick/menu/stick_paths.h"

namespace menu {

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
// or both, never in none. Where it is now, from the stick's top folder.
std::string StickMenu::KeepPassedTrace(const std::string& trace) {
    const std::string from = Join(setup_.stickPoint, trace);
    const std::string kept = Join(kPassed, stem_ + ".TRC");
    const std::string to = Join(setup_.stickPoint, kept);
    if (!sys_.files.Exists(from) || !sys_.files.CopyAndFlush(from, to)) return trace;
    sys_.files.Remove(from);
    return kept;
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
    // A flash under way is one that did not pass to a menu started again
    // while it runs (this one killed), or after it ended unseen.
    const bool unflashedBefore = unflashed_.Set();
    if (task == Task::Flash) unflashed_.Keep(true);
    const std::optional<int> ended = sys_.runs.Run(setup_.stickPoint, args);
    // Keys typed during the run are not the menu's, whatever it ended with;
    // nor are the stop requests, which were the program's.
    sys_.keys.Discard();
    decoder_.Reset();
    sys_.requests.TakeStop();
    sys_.requests.TakeRestart();
    if (!ended) {
        unflashed_.Keep(unflashedBefore);
        Say("A run of 73KV is still going: nothing else is run until it ends.\n");
        return false;
    }
    const int status = *ended;
    // Of a run that did not pass, the trace is what shows why: it stays
    // where the run's record names it.
    const std::string traceNow = status == 0 ? KeepPassedTrace(trace) : trace;
    sys_.volumes.Sync();
    if (!Mounted()) Say("\nThe stick was pulled out during the run: put it back before the next one.\n");
    Say("\nStarted " + StartText(runStart_) + "; its trace: " + traceNow + "\n");
    Say(OutcomeText(task, status, backup));
    if (task == Task::Flash) {
        unflashed_.Keep(status != 0 && (unflashedBefore || MayHaveChanged(task, status)));
    } else if (task == Task::Verify && status == 0) {
        unflashed_.Keep(false);
    }
    return true;
}

}  // namespace menu
