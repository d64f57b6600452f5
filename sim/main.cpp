// The flasher on the simulated PC: the target drive with an erase-then-
// program chip holding old firmware at IDE #2 master, an ATA disk at IDE #1
// master, the other positions empty. The screen and keyboard are the user's
// terminal; the machine runs paced to real time, or as fast as it can with
// --sim-fast. Words that begin with --sim- are the simulator's and are not
// passed on to the program.
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "app/firmware_image.h"
#include "platform/host/ansi_console.h"
#include "platform/host/fd_write.h"
#include "platform/host/host_process.h"
#include "platform/host/malloc_heap.h"
#include "platform/host/terminal_keyboard.h"
#include "sim/jedec_flash_chip.h"
#include "sim/paced_keyboard.h"
#include "sim/pc.h"

namespace {

constexpr std::string_view kSimOptionPrefix = "--sim-";

sim::ChipFactory DemoChip() {
    return [](sim::Machine& machine) -> std::unique_ptr<sim::FlashChip> {
        return sim::MakeChip("AT49F001NT", machine, {.contents = sim::InitialContents::OldFirmware});
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 1 || !app::ProgramNameAccepted(argv[0])) {
        host::WriteAll(STDOUT_FILENO, app::kFileNameError);
        return app::kExitFileName;
    }
    bool fast = false;
    std::vector<std::string_view> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (i > 0 && word.substr(0, kSimOptionPrefix.size()) == kSimOptionPrefix) {
            fast = fast || word == "--sim-fast";
            continue;
        }
        args.push_back(word);
    }

    sim::PcSetup setup = sim::DefaultPcSetup(DemoChip());
    setup.machine.pacedToRealTime = !fast;
    sim::Pc pc(setup);

    host::HostProcess process;
    host::AnsiConsole console;
    host::TerminalKeyboard terminal(console);
    sim::PacedKeyboard keyboard(terminal, pc.machine);
    host::MallocHeap heap;
    platform::Platform platform{pc.machine, console, keyboard, pc.machine, pc.machine, process, heap};
    return app::RunProgram(platform, app::kEmbeddedImage, args);
}
