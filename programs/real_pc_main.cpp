// The real-PC 73KV: a Linux process on an x86 PC, with the legacy IDE pair
// and the channels the kernel describes or the user names.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/closing_notes.h"
#include "app/entry.h"
#include "app/firmware_image.h"
#include "app/record_facts.h"
#include "ide/channel_discovery.h"
#include "platform/host/ansi_console.h"
#include "platform/host/fd_write.h"
#include "platform/host/host_file_store.h"
#include "platform/host/host_process.h"
#include "platform/host/host_run_stamp.h"
#include "platform/host/host_service_log.h"
#include "platform/host/rooted_system_files.h"
#include "platform/host/malloc_heap.h"
#include "platform/host/terminal_keyboard.h"
#include "platform/linux/dmi_identity.h"
#include "platform/linux/linux_ports.h"
#include "platform/linux/monotonic_clock.h"
#include "platform/linux/port_plan.h"
#include "platform/linux/real_pc_setup.h"
#include "platform/linux/tick_thread.h"
#include "platform/text_wrap.h"
#include "programs/stick_menu_main.h"
#include "record/service_record.h"
#include "trace/traced_run.h"

namespace {

constexpr std::string_view kStickMenuName = "stick-menu";

// The run clears the screen, so what the user must know about the channels
// (held by kernel drivers, not taken, silent) is written again once the run
// has ended, however it ended: after the terminal has been put back.
std::string heldNotice;

void WriteHeldNoticeAgain() { host::WriteAll(STDERR_FILENO, heldNotice); }

std::string SilentNotice(const std::vector<realpc::ChannelPorts>& silent) {
    std::string notice;
    for (const realpc::ChannelPorts& channel : silent) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "73KV: nothing answers at the channel 0x%03X,0x%03X (its status reads 0xFF): its positions "
                      "show as \"Doesn't exist\", and nothing was written to it.\n",
                      channel.commandBase, channel.controlPort);
        notice += platform::WrapToColumns(line);
    }
    return notice;
}

int RunOnRealPc(platform::PortIo& ports, platform::FileStore& files, platform::ServiceRecords& records,
                std::span<const std::string_view> args, const app::Options& options,
                const ide::DiscoveredChannels& found) {
    // Static: stopped and joined at exit on every way out, including the
    // failure exit, which ends the process from inside the run.
    static realpc::TickThread ticks;
    host::HostProcess process;
    host::AnsiConsole console;
    host::TerminalKeyboard keyboard(console);
    realpc::MonotonicClock clock;
    host::MallocHeap heap;
    const std::string noDriveNote = found.UnreachableDriveAdvice();
    platform::Platform pc{ports, console, keyboard, clock, ticks, process, heap, files, &records};
    pc.noDriveNote = noDriveNote;
    return trace::RunProgramTraced(pc, app::kEmbeddedImage, args, options, found.channels);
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
    // Every channel is found, and every port checked, before any is touched.
    host::RootedSystemFiles systemFiles;
    ide::DiscoveredChannels found;
    realpc::RealPcSetup setup = realpc::SetUpRealPc([&](std::string_view ioports) {
        const ide::PortClaims claims = ide::PortClaims::Parse(ioports);
        found = ide::DiscoverChannels(systemFiles, claims, preflight.options.channels);
        if (!found.namedChannelRefusal.empty()) return realpc::PortPlan{};
        return realpc::PlanPorts(claims, found.channels, found.legacyHeld);
    });
    if (!found.namedChannelRefusal.empty()) {
        host::WriteAll(STDERR_FILENO, found.namedChannelRefusal);
        return app::kExitUsage;
    }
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
    heldNotice = found.Notice() + SilentNotice(setup.silent);
    if (!heldNotice.empty()) {
        host::WriteAll(STDERR_FILENO, heldNotice);
        std::atexit(WriteHeldNoticeAgain);
    }
    return RunOnRealPc(*setup.ports, files, records, args, preflight.options, found);
}
