/*
 * Turns each reason for not starting into an exit status, a wrapped message for the user and a
 * short reason. MachineRefusal may find nothing to refuse; the other refusal functions are for a
 * check that has already failed and return a refusal in every case. PortAccessRefusal narrows the
 * cause step by step from the errno, the user's rights and the lockdown state that ParseLockdown
 * extracts.
 */
#include "platform/linux/refusals.h"

#include <cerrno>
#include <cstring>

#include "platform/text_wrap.h"

namespace realpc {
namespace {

// Copied into a string at once, as a later strerror call may overwrite the buffer.
std::string ErrorText(int error) { return std::strerror(error); }

// Each refusal is a few sentences with the system's own words in them, so it
// is broken to the console's width as a whole.
Refusal Refuse(int exitStatus, const std::string& text, std::string reason) {
    return {exitStatus, platform::WrapToColumns(text), std::move(reason)};
}

}  // namespace

Lockdown ParseLockdown(std::string_view text) {
    // In "none [integrity] confidentiality" open is 5 and close is 15, so the nine characters
    // between them give "integrity", hence On; "[none] integrity" gives Off.
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']', open);
    // Text without a bracket pair, such as an empty file, counts as Unknown rather than Off, so
    // the refusal can still mention lockdown.
    if (open == std::string_view::npos || close == std::string_view::npos) return Lockdown::Unknown;
    return text.substr(open + 1, close - open - 1) == "none" ? Lockdown::Off : Lockdown::On;
}

std::optional<Refusal> MachineRefusal(std::string_view machine) {
    // Takes x86_64 and i386 to i686: for i686 the second character lies within 3 to 6 and the rest
    // is 86. The length is tested first, so the indexing and substr stay in range for shorter
    // names.
    const bool x86 = machine == "x86_64" ||
                     (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
                      machine.substr(2) == "86");
    if (x86) return std::nullopt;
    return Refuse(kExitNotX86, "73KV: this is not an x86 PC: the kernel reports a " + std::string(machine) +
                                   " machine, which has no IDE ports at the PC's legacy I/O addresses.\n"
                                   "Run 73KV on the x86 PC that the drive is connected to.\n",
                  "not an x86 PC: " + std::string(machine));
}

Refusal PortAccessRefusal(int error, bool root, Lockdown lockdown) {
    const std::string what =
        "73KV: the kernel refused access to the IDE ports (ioperm: " + ErrorText(error) + ").\n";
    // The order of the cases matters: ENOSYS means the kernel lacks the call, so neither root nor
    // the lockdown state would change the answer.
    if (error == ENOSYS) {
        return Refuse(kExitPortAccessRefused,
                      what + "This kernel offers programs no I/O port access at all (it was built without it, "
                             "or a sandbox or virtual machine forbids it).\n"
                             "Boot the PC that has the drive with a standard Linux kernel (a distribution or "
                             "rescue system) and run 73KV there as root.\n",
                      "no port access in this kernel");
    }
    if (error != EPERM) {
        return Refuse(kExitPortAccessRefused, what + "Run 73KV as root on the PC that has the drive.\n",
                      "port access refused: " + ErrorText(error));
    }
    // Only EPERM gets this far, and missing root is told first, because the lockdown and
    // capability advice below both presume root.
    if (!root) {
        return Refuse(kExitPortAccessRefused, what + "Run it as root, for example: sudo ./73KV\n",
                      "not root: no port access");
    }
    if (lockdown == Lockdown::On) {
        return Refuse(kExitPortAccessRefused,
                      what + "The kernel is locked down (usually because of Secure Boot), which forbids direct "
                             "port access even to root.\n"
                             "Turn Secure Boot off in the PC's firmware setup, or boot a kernel without lockdown, "
                             "and run 73KV again as root.\n",
                      "kernel locked down (Secure Boot): no port access");
    }
    // For root with no lockdown in force the capability is what remains; an Unknown state adds
    // lockdown as a second possible cause to both texts.
    const std::string orLockdown =
        lockdown == Lockdown::Unknown ? ", or the kernel is locked down (Secure Boot)" : "";
    return Refuse(kExitPortAccessRefused,
                  what + "Root alone is not enough: the process also needs the CAP_SYS_RAWIO capability, which a "
                         "container or a restricted service takes away" +
                      orLockdown + ".\nRun 73KV as root directly on the PC, outside any container.\n",
                  lockdown == Lockdown::Unknown ? "no CAP_SYS_RAWIO or locked down: no port access"
                                                : "no CAP_SYS_RAWIO: no port access");
}

Refusal IoportsUnreadableRefusal(int error) {
    return Refuse(kExitDriverCheckImpossible,
                  "73KV: cannot read /proc/ioports (" + ErrorText(error) +
                      "), so it cannot tell whether a kernel driver is using an IDE channel.\n"
                      "Mount /proc (mount -t proc proc /proc) and run 73KV again.\n",
                  "/proc/ioports unreadable: " + ErrorText(error));
}

Refusal IoportsHiddenRefusal() {
    return Refuse(kExitDriverCheckImpossible,
                  "73KV: /proc/ioports shows this process no port addresses (it lacks CAP_SYS_ADMIN), so it "
                  "cannot tell whether a kernel driver is using an IDE channel.\n"
                  "Run 73KV as root with full rights, outside any container.\n",
                  "/proc/ioports hidden: no CAP_SYS_ADMIN");
}

}  // namespace realpc
