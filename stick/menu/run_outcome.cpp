#include "stick/menu/run_outcome.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "app/error_codes.h"
#include "record/ends_before_change.h"

namespace menu {

namespace {

struct Signal {
    int number;
    std::string_view name;
    bool crash;  // a fault of the program itself
};
constexpr std::array<Signal, 17> kSignals = {{
    {1, "HUP", false}, {2, "INT", false}, {3, "QUIT", false}, {4, "ILL", true}, {5, "TRAP", true},
    {6, "ABRT", true}, {7, "BUS", true}, {8, "FPE", true}, {9, "KILL", false}, {10, "USR1", false},
    {11, "SEGV", true}, {12, "USR2", false}, {13, "PIPE", false}, {14, "ALRM", false}, {15, "TERM", false},
    {24, "XCPU", false}, {31, "SYS", true},
}};

constexpr int kSignalBase = 128;
constexpr int kLastSignalStatus = 192;

bool IsSignal(int status) { return status > kSignalBase && status <= kLastSignalStatus; }

std::string SignalText(int status, Task task) {
    const int number = status - kSignalBase;
    const auto known = std::find_if(kSignals.begin(), kSignals.end(), [&](const Signal& s) { return s.number == number; });
    const std::string name = known != kSignals.end() ? std::string(known->name) : std::to_string(number);
    std::string text = (known != kSignals.end() && known->crash) ? "73KV crashed (signal " + name + ").\n"
                                                                   : "73KV was killed (signal " + name + ").\n";
    text += task == Task::Flash ? "The drive may be only partly written: do not switch the PC off; run again.\n"
                                : "Nothing was written to the drive: it is as it was.\n";
    return text;
}

}  // namespace

bool MayHaveChanged(Task task, int status) {
    if (task != Task::Flash || status == 0) return false;
    // The code whose status it is, where one's is.
    std::optional<int> code;
    for (std::size_t c = 0; c < app::kErrorMessages.size(); ++c) {
        if (app::ExitStatusFor(static_cast<app::ErrorCode>(c)) == status) code = static_cast<int>(c);
    }
    return !record::EndedBeforeChange(code, status);
}

std::string OutcomeText(Task task, int status, const std::string& backup) {
    if (IsSignal(status)) return SignalText(status, task);
    switch (status) {
        case 0:
            return task == Task::Flash  ? "PASS: the drive holds the firmware now.\n"
                   : task == Task::Read ? "PASS: the drive's firmware is saved in " + backup + ".\n"
                                        : "PASS: the drive holds the firmware file's bytes.\n";
        case 1: return "73KV refused its own file name.\n";
        case 2:
            return task == Task::Flash  ? "Not flashed: wrong drive model or firmware version. Nothing was written.\n"
                   : task == Task::Read ? "Not read: wrong drive model or firmware version.\n"
                                        : "Not verified: wrong drive model or firmware version.\n";
        case 3:
            return "73KV could not start here (status 3): the kernel refused port access, as a\n"
                   "kernel locked down under Secure Boot does: turn Secure Boot off in the set-up.\n";
        case 4: return "73KV could not start here (status 4): this PC's processor is not an x86 one.\n";
        case 5:
            return "73KV could not start here (status 5): it cannot check which kernel drivers hold\n"
                   "the IDE channels (/proc/ioports unreadable).\n";
        case 64: return "73KV refused its command line (status 64).\n";
        case 240: return "No CD-ROM drive at that position. Nothing was written.\n";
        case 241: return "Stopped before anything was written: the drive is as it was.\n";
        case 251: return "FAIL: a file could not be written: the stick is full or was pulled out.\n";
        default: break;
    }
    const std::string code = std::to_string(status);
    if (task == Task::Verify && status == 245) return "FAIL: the drive's firmware differs from the firmware file (status 245).\n";
    if (task != Task::Flash) return "FAIL (status " + code + "): nothing was written to the drive: it is as it was.\n";
    if (!MayHaveChanged(task, status)) return "FAIL (status " + code + ") before the drive was changed: it is as it was.\n";
    return "FAIL (status " + code + "): read the note above; do not switch the PC off yet.\n";
}

}  // namespace menu
