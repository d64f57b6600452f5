// The real-PC 73KV: a Linux process on an x86 PC whose IDE channels sit at
// the legacy addresses.

#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/closing_notes.h"
#include "app/entry.h"
#include "app/firmware_image.h"
#include "app/record_facts.h"
#include "platform/host/ansi_console.h"
#include "platform/host/fd_write.h"
#include "platform/host/host_file_store.h"
#include "platform/host/host_process.h"
#include "platform/host/host_run_stamp.h"
#include "platform/host/host_service_log.h"
#include "platform/host/malloc_heap.h"
#include "platform/host/terminal_keyboard.h"
#include "platform/linux/dmi_identity.h"
#include "platform/linux/linux_ports.h"
#include "platform/linux/monotonic_clock.h"
#include "platform/linux/real_pc_setup.h"
#include "platform/linux/tick_thread.h"
#include "programs/stick_menu_main.h"
#include "record/service_record.h"
#include "trace/traced_run.h"

namespace {

constexpr std::string_view kStickMenuName = "stick-menu";

// The run clears the screen, so what the user must know about channels held
// by kernel drivers is written again once the run has ended, however it
// ended: after the terminal has been put back.
std::string heldNotice;

void WriteHeldNoticeAgain() { host::WriteAll(STDERR_FILENO, heldNotice); }

int RunOnRealPc(platform::PortIo& ports, platform::FileStore& files, platform::ServiceRecords& records,
                std::span<const std::string_view> args, const app::Options& options) {
    // Static: stopped and joined at exit on every way out, including the
    // failure exit, which ends the process from inside the run.
    static realpc::TickThread ticks;
    host::HostProcess process;
    host::AnsiConsole console;
    host::TerminalKeyboard keyboard(console);
    realpc::MonotonicClock clock;
    host::MallocHeap heap;
    platform::Platform pc{ports, console, keyboard, clock, ticks, process, heap, files, &records};
    return trace::RunProgramTraced(pc, app::kEmbeddedImage, args, options);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv, argv + argc);
    // The stick's menu is this program under its own name, never a name
    // the flasher takes.
    if (!args.empty() && args[0].substr(args[0].rfind('/') + 1) == kStickMenuName) return StickMenuMain();
    // Under another name nothing else happens: no thread, no signal handler,
    // no terminal mode, no port. Help, version, the history of a log and a
    // refused command line need no port and no root either.
    host::HostFileStore files;
    const app::Preflight preflight = app::CheckCommandLine(app::kEmbeddedImage, args, files);
    if (preflight.exitStatus) {
        host::WriteAll(STDOUT_FILENO, preflight.stdoutText);
        host::WriteAll(STDERR_FILENO, preflight.stderrText);
        return *preflight.exitStatus;
    }
    host::HostServiceLog log;
    realpc::DmiIdentity identity;
    host::HostRunStamp stamp;
    platform::ServiceRecords records{log, identity, stamp};
    realpc::RealPcSetup setup = realpc::SetUpRealPc();
    if (setup.refusal) {
        // What else stands in the way is told now, not after the user has
        // mended the first: a build without an image, for a run that needs one.
        const app::Options& options = preflight.options;
        const bool imageMissing = options.task != app::Task::Read && options.imageFile.empty() &&
                                  !app::ImageLength(app::kEmbeddedImage);
        const std::string message = setup.refusal->message + (imageMissing ? app::MissingImageNote() : "");
        // A run the PC refused is kept in the log like any other.
        host::WriteAll(STDERR_FILENO, message + record::RecordRefusal(records, files, app::RecordAsked(options), args,
                                                                     setup.refusal->exitStatus,
                                                                     setup.refusal->reason, message));
        return setup.refusal->exitStatus;
    }
    if (!setup.heldNotice.empty()) {
        heldNotice = std::move(setup.heldNotice);
        host::WriteAll(STDERR_FILENO, heldNotice);
        std::atexit(WriteHeldNoticeAgain);
    }
    return RunOnRealPc(*setup.ports, files, records, args, preflight.options);
}
