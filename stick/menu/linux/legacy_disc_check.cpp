#include "stick/menu/linux/legacy_disc_check.h"

#include "platform/host/ansi_console.h"
#include "platform/host/host_file_store.h"
#include "platform/host/host_process.h"
#include "platform/host/malloc_heap.h"
#include "platform/linux/monotonic_clock.h"
#include "platform/linux/port_plan.h"
#include "platform/linux/real_pc_setup.h"
#include "platform/linux/tick_thread.h"
#include "stick/menu/disc_check.h"

namespace menu {

namespace {

// The menu reads the keys itself: the drive's dialogue takes none.
class NoKeys final : public platform::Keyboard {
public:
    bool KeyWaiting() override { return false; }
    bool WaitForKey(std::uint32_t) override { return false; }
    int ReadKey() override { return platform::kEndOfInput; }
    int ReadKeyEcho() override { return platform::kEndOfInput; }
};

}  // namespace

std::optional<bool> DiscInALegacyDrive() {
    const realpc::RealPcSetup setup = realpc::SetUpRealPc(
        [](std::string_view ioports) { return realpc::PlanLegacyPorts(ide::PortClaims::Parse(ioports)); });
    if (setup.refusal || setup.ports == nullptr) return std::nullopt;
    realpc::TickThread ticks;
    // Its signal handlers while the drives are asked; the menu's come back after.
    host::HostProcess process;
    host::AnsiConsole console;
    NoKeys keys;
    realpc::MonotonicClock clock;
    host::MallocHeap heap;
    host::HostFileStore files;
    platform::Platform pc{*setup.ports, console, keys, clock, ticks, process, heap, files};
    return DiscInADrive(pc);
}

}  // namespace menu
