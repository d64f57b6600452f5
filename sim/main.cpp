// The flasher on the simulated PC. Without a scenario: the target drive with
// an erase-then-program chip holding old firmware at IDE #2 master, an ATA
// disk at IDE #1 master, the other positions empty, the keys from the user's
// terminal, paced to real time. With --sim-scenario the file describes the
// PC and its keys. The screen is the user's terminal either way. Words that
// begin with --sim- are the simulated PC's own; every other word goes to the
// program.
#include <iostream>
#include <optional>
#include <span>

#include "app/entry.h"
#include "app/firmware_image.h"
#include "app/printable_text.h"
#include "platform/host/ansi_console.h"
#include "platform/host/fd_write.h"
#include "platform/host/host_file_store.h"
#include "platform/host/host_process.h"
#include "platform/host/terminal_keyboard.h"
#include "sim/finishing_process.h"
#include "sim/paced_keyboard.h"
#include "sim/pc.h"
#include "sim/run_outputs.h"
#include "sim/scenario_reader.h"
#include "sim/sim_options.h"
#include "sim/tee_console.h"

int main(int argc, char** argv) {
    if (argc < 1 || !app::ProgramNameAccepted(argv[0])) {
        host::WriteAll(STDOUT_FILENO, app::kFileNameError);
        return app::kExitFileName;
    }
    const sim::SimOptionsParse parsed = sim::ParseSimOptions(std::span<char* const>(argv, argc));
    if (!parsed.options) {
        std::cerr << argv[0] << ": " << parsed.error << "\n" << sim::SimUsage(argv[0]);
        return sim::kExitUsage;
    }
    const sim::SimOptions& options = *parsed.options;
    if (options.help) {
        std::cout << sim::SimUsage(argv[0]);
        return 0;
    }
    // The program's help, version and a refused command line need no
    // simulated PC: no signal handler, no terminal mode.
    const app::Preflight preflight = app::CheckCommandLine(app::kEmbeddedImage, options.programArgs);
    if (preflight.exitStatus) {
        host::WriteAll(STDOUT_FILENO, preflight.stdoutText);
        host::WriteAll(STDERR_FILENO, preflight.stderrText);
        return *preflight.exitStatus;
    }

    std::optional<sim::Scenario> scenario;
    if (!options.scenario.empty()) {
        sim::ScenarioRead read = sim::ReadScenarioFile(options.scenario);
        if (!read.scenario) {
            std::cerr << argv[0] << ": " << read.error.Describe() << "\n";
            return sim::kExitScenario;
        }
        scenario = std::move(read.scenario);
    }

    sim::RunOutputs outputs;
    const std::string unusable = outputs.Check({scenario ? scenario->flashOutput : "",
                                                scenario ? scenario->flashPosition : ide::IdePosition{0},
                                                scenario ? scenario->traceOutput : "", options.screenshot});
    if (!unusable.empty()) {
        std::cerr << argv[0] << ": " << app::Printable(unusable) << "\n";
        return sim::kExitOutputFile;
    }

    sim::PcSetup setup = scenario ? scenario->setup : sim::DefaultPcSetup(sim::DemoChip());
    setup.machine.pacedToRealTime = !options.fast && (!scenario || scenario->setup.machine.pacedToRealTime);
    sim::Pc pc(setup);
    // The run starts: nothing of a scenario's is made before this.
    if (const std::string failed = outputs.Create(); !failed.empty()) {
        std::cerr << argv[0] << ": " << app::Printable(failed) << "\n";
        return sim::kExitOutputFile;
    }

    host::HostProcess hostProcess;
    sim::FinishingProcess process(hostProcess, [&] { outputs.Finish(pc); });
    host::AnsiConsole terminal;
    sim::TeeConsole console(terminal, pc.screen);
    platform::PortIo& ports = outputs.Bus(pc.machine);
    // The simulated PC's heap gives back what is left when the PC goes, as
    // DOS does at the end of a process: the image blocks after a quiet stop.
    platform::Heap& heap = pc.heap;
    host::HostFileStore files;

    int status = 0;
    if (scenario) {
        pc.keyboard.EchoTo(console);
        platform::Platform platform{ports, console, pc.keyboard, pc.machine, pc.machine, process, heap, files};
        status = app::RunProgram(platform, app::kEmbeddedImage, options.programArgs);
    } else {
        host::TerminalKeyboard terminalKeys(console);
        sim::PacedKeyboard keyboard(terminalKeys, pc.machine);
        platform::Platform platform{ports, console, keyboard, pc.machine, pc.machine, process, heap, files};
        status = app::RunProgram(platform, app::kEmbeddedImage, options.programArgs);
    }
    outputs.Finish(pc);
    return status;
}
