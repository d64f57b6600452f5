#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace realpc {

// Why the real-PC 73KV will not start, decided after the file-name check and
// before the screen is set up. Each reason has an exit status of its own,
// apart from those of a run (0, 1, 2 and 240 to 255).
inline constexpr int kExitPortAccessRefused = 3;
inline constexpr int kExitNotX86 = 4;
inline constexpr int kExitDriverCheckImpossible = 5;

struct Refusal {
    int exitStatus;
    std::string message;  // for standard error: what happened, what to do
    // Its gist in a few words, most telling first: the outcome its service
    // record gives, which a listing of runs may cut short.
    std::string reason;
};

// Kernel lockdown, from /sys/kernel/security/lockdown ("none [integrity]
// confidentiality": the bracketed mode is in force).
enum class Lockdown { Unknown, Off, On };
Lockdown ParseLockdown(std::string_view text);

// The kernel's machine name (uname -m): an x86 binary can run on another
// processor under a translator, where there are no I/O ports to reach.
std::optional<Refusal> MachineRefusal(std::string_view machine);

// ioperm failed with error (an errno value).
Refusal PortAccessRefusal(int error, bool root, Lockdown lockdown);

// /proc/ioports could not be read (error, an errno value), or showed no
// addresses to this process: no way to tell whether a kernel driver holds a
// channel, and racing one can corrupt the kernel's I/O to other disks.
Refusal IoportsUnreadableRefusal(int error);
Refusal IoportsHiddenRefusal();

}  // namespace realpc
