// The flasher on the simulated PC. Without a scenario: the target drive with
// an erase-then-program chip holding old firmware at IDE #2 master, an ATA
// disk at IDE #1 master, the other positions empty, the keys from the user's
// terminal, paced to real time. With --sim-scenario the file describes the
// PC and its keys. The screen is the user's terminal either way. Words that
// begin with --sim- are the simulated PC's own; every other word goes to the
// program.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>

#include "app/entry.h"
#include "app/firmware_image.h"
#include "app/run_files.h"
#include "platform/host/ansi_console.h"
#include "platform/host/fd_write.h"
#include "platform/host/host_file_store.h"
#include "platform/host/host_process.h"
#include "platform/host/host_run_stamp.h"
#include "platform/host/host_service_log.h"
#include "platform/host/terminal_keyboard.h"
#include "platform/printable_text.h"
#include "platform/text_wrap.h"
#include "sim/confined_files.h"
#include "sim/fd_output_stream.h"
#include "sim/finishing_process.h"
#include "sim/paced_keyboard.h"
#include "sim/pc.h"
#include "sim/port_log.h"
#include "sim/run_outputs.h"
#include "sim/scenario_reader.h"
#include "sim/screen_svg.h"
#include "sim/sim_heap.h"
#include "sim/sim_identity.h"
#include "sim/sim_options.h"
#include "sim/tee_console.h"
#include "trace/replayer.h"
#include "trace/trace_format.h"
#include "trace/trace_reader.h"
#include "trace/traced_run.h"

namespace {

// A refusal before the run, on one line where it fits; the words refused and
// the program's path as printable text.
std::string Refusal(std::string_view program, std::string_view error) {
    return platform::WrapToColumns(platform::Printable(program) + ": " + platform::Printable(error) + "\n");
}

// The program against a trace in place of the simulated PC, with the
// trace's own command line; the screen is the user's terminal.
int Replay(std::string_view program, const sim::SimOptions& options) {
    if (!options.scenario.empty() || options.programArgs.size() > 1) {
        std::cerr << Refusal(program, "--sim-replay takes the trace's own command line: no scenario, no words")
                  << sim::SimUsage(program);
        return sim::kExitUsage;
    }
    host::HostFileStore files;
    // The replay's files are all apart: a picture written over the trace
    // would take the technician's only evidence.
    std::vector<app::RunFile> replayFiles = {{"--sim-replay", options.replay}};
    if (!options.screenshot.empty()) replayFiles.push_back({"--sim-screenshot", options.screenshot});
    if (!options.textTrace.empty()) replayFiles.push_back({"--sim-text-trace", options.textTrace});
    if (const std::string same = app::SameFileRefusal(files, replayFiles); !same.empty()) {
        std::cerr << Refusal(program, same);
        return sim::kExitUsage;
    }
    std::vector<std::uint8_t> bytes;
    const platform::FileStore::Result read = files.ReadWholeFile(options.replay, trace::kMaxFileBytes, bytes);
    if (read.outcome != platform::FileStore::Outcome::Done) {
        const std::string why = read.outcome == platform::FileStore::Outcome::TooLarge ? "it is larger than any trace"
                                                                                       : read.reason;
        std::cerr << Refusal(program, "cannot replay " + options.replay + ": " + why);
        return sim::kExitScenario;
    }
    trace::TraceReadResult parsed = trace::ReadTrace(bytes);
    std::string damage = parsed.trace ? trace::CheckEvents(*parsed.trace) : parsed.error;
    if (!damage.empty()) {
        std::cerr << Refusal(program, "cannot replay " + options.replay + ": " + damage);
        return parsed.outcome == trace::TraceRead::CutOff ? trace::kExitDeparted : sim::kExitScenario;
    }
    std::ofstream screenshot;
    if (!options.screenshot.empty()) {
        screenshot.open(options.screenshot, std::ios::binary | std::ios::trunc);
        if (!screenshot) {
            std::cerr << Refusal(program, "cannot create " + options.screenshot);
            return sim::kExitOutputFile;
        }
    }
    // The text a scenario's trace output writes, of the replay's accesses.
    sim::OwnedFd textFile;
    if (!options.textTrace.empty()) {
        textFile = sim::OwnedFd(::open(options.textTrace.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!textFile.Ok()) {
            std::cerr << Refusal(program, "cannot create " + options.textTrace + ": " + std::strerror(errno));
            return sim::kExitOutputFile;
        }
    }
    std::optional<sim::FdOutputStream> textStream;
    std::optional<sim::PortLog> textLog;
    sim::ScreenModel screen;
    const auto finish = [&] {
        if (textLog && textFile.Ok()) {
            textLog->Flush();
            textStream->flush();
            if (!*textStream || !textFile.Close()) std::cerr << Refusal(program, "could not write " + options.textTrace);
        }
        if (!screenshot.is_open()) return;
        screenshot << sim::ScreenSvg(screen);
        screenshot.close();
        if (screenshot.fail()) std::cerr << Refusal(program, "could not write " + options.screenshot);
    };
    host::HostProcess hostProcess;
    sim::FinishingProcess process(hostProcess, finish);
    host::AnsiConsole terminal;
    sim::TeeConsole console(terminal, screen);
    // Gives back what is left when the replay ends, as the simulated PC's.
    sim::SimHeap heap;
    trace::Replayer replayer(*parsed.trace, process, console, heap);
    platform::Platform& replaying = replayer.Replaying();
    std::optional<platform::Platform> logged;
    if (textFile.Ok()) {
        // Each access at the time the program last read from the clock.
        textStream.emplace(textFile.Get());
        textLog.emplace(replayer, [&replayer] { return replayer.LastMicros() * 1000; }, *textStream);
        logged.emplace(platform::Platform{*textLog, replaying.console, replaying.keyboard, replaying.clock,
                                          replaying.timer, replaying.process, replaying.heap, replaying.files,
                                          replaying.records, replaying.trace});
    }
    platform::Platform& platform = logged ? *logged : replaying;
    const trace::TraceHeader& header = parsed.trace->header;
    const std::vector<std::string_view> args(header.args.begin(), header.args.end());
    const int status = app::RunProgram(platform, replayer.Image(), args);
    replayer.Finish(status);
    finish();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 1 || !app::ProgramNameAccepted(argv[0])) {
        host::WriteAll(STDOUT_FILENO, app::kFileNameError);
        return app::kExitFileName;
    }
    const sim::SimOptionsParse parsed = sim::ParseSimOptions(std::span<char* const>(argv, argc));
    if (!parsed.options) {
        std::cerr << Refusal(argv[0], parsed.error) << sim::SimUsage(argv[0]);
        return sim::kExitUsage;
    }
    const sim::SimOptions& options = *parsed.options;
    if (options.help) {
        std::cout << sim::SimUsage(argv[0]);
        return 0;
    }
    if (!options.replay.empty()) return Replay(argv[0], options);
    if (!options.textTrace.empty()) {
        std::cerr << Refusal(argv[0], "--sim-text-trace goes with --sim-replay only") << sim::SimUsage(argv[0]);
        return sim::kExitUsage;
    }
    // The program's help, version, the history of a log and a refused command
    // line need no simulated PC: no signal handler, no terminal mode.
    host::HostFileStore files;
    const app::Preflight preflight = app::CheckCommandLine(app::kEmbeddedImage, options.programArgs, files);
    if (preflight.exitStatus) {
        host::WriteAll(STDOUT_FILENO, preflight.stdoutText);
        host::WriteAll(STDERR_FILENO, preflight.stderrText);
        return *preflight.exitStatus;
    }
    // The simulated PC's channels are its scenario's, each at its ports:
    // a channel named here would be probed at ports nothing models.
    if (!preflight.options.channels.empty()) {
        std::cerr << Refusal(argv[0], "--channel is for the real PC: the simulated PC's channels, named ports "
                                      "among them, come from its scenario file");
        return sim::kExitUsage;
    }

    std::optional<sim::Scenario> scenario;
    if (!options.scenario.empty()) {
        sim::ScenarioRead read = sim::ReadScenarioFile(options.scenario);
        if (!read.scenario) {
            std::cerr << Refusal(argv[0], read.error.Describe());
            return sim::kExitScenario;
        }
        scenario = std::move(read.scenario);
    }

    // The program's files and the simulated PC's are all apart: a picture
    // written over the log would cut it short.
    std::vector<app::RunFile> runFiles = app::RunFiles(preflight.options);
    const bool logGiven = !preflight.options.logFile.empty();
    const app::RunFile simFiles[] = {
        {"--sim-scenario", options.scenario},
        {"--sim-screenshot", options.screenshot},
        {"the scenario's flash output", scenario ? std::string_view(scenario->flashOutput) : ""},
        {"the scenario's trace output", scenario ? std::string_view(scenario->traceOutput) : ""},
        {"the scenario's log", scenario && !logGiven ? std::string_view(scenario->logOutput) : ""},
    };
    for (const app::RunFile& file : simFiles) {
        if (!file.path.empty()) runFiles.push_back(file);
    }
    if (const std::string same = app::SameFileRefusal(files, runFiles); !same.empty()) {
        std::cerr << Refusal(argv[0], same);
        return sim::kExitUsage;
    }

    sim::RunOutputs outputs;
    const std::string unusable = outputs.Check({scenario ? scenario->flashOutput : "",
                                                scenario ? scenario->flashPosition : ide::IdePosition{0},
                                                scenario ? scenario->traceOutput : "", options.screenshot});
    if (!unusable.empty()) {
        std::cerr << Refusal(argv[0], unusable);
        return sim::kExitOutputFile;
    }

    // A scenario's log is appended to by the program's own --log, which takes
    // only a regular file and never follows a link at its name; its folders,
    // as a scenario's other files', must be reached without one.
    std::vector<std::string_view> programArgs = options.programArgs;
    if (scenario && !scenario->logOutput.empty() &&
        std::find(programArgs.begin(), programArgs.end(), "--log") == programArgs.end()) {
        std::string why;
        if (!sim::FindPlace("", scenario->logOutput, why)) {
            std::cerr << Refusal(argv[0], scenario->logOutput + ": " + why);
            return sim::kExitOutputFile;
        }
        programArgs.insert(programArgs.end(), {"--log", scenario->logOutput});
    }

    sim::PcSetup setup = scenario ? scenario->setup : sim::DefaultPcSetup(sim::DemoChip());
    setup.machine.pacedToRealTime = !options.fast && (!scenario || scenario->setup.machine.pacedToRealTime);
    sim::Pc pc(setup);
    // The run starts: nothing of a scenario's is made before this.
    if (const std::string failed = outputs.Create(); !failed.empty()) {
        std::cerr << Refusal(argv[0], failed);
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
    host::HostServiceLog log;
    sim::SimIdentity identity(options.scenario);
    host::HostRunStamp stamp;
    platform::ServiceRecords records{log, identity, stamp};

    int status = 0;
    if (scenario) {
        pc.keyboard.EchoTo(console);
        platform::Platform platform{ports, console, pc.keyboard, pc.machine, pc.machine, process, heap, files,
                                    &records};
        status = trace::RunProgramTraced(platform, app::kEmbeddedImage, programArgs, preflight.options);
    } else {
        host::TerminalKeyboard terminalKeys(console);
        sim::PacedKeyboard keyboard(terminalKeys, pc.machine);
        platform::Platform platform{ports, console, keyboard, pc.machine, pc.machine, process, heap, files,
                                    &records};
        status = trace::RunProgramTraced(platform, app::kEmbeddedImage, programArgs, preflight.options);
    }
    outputs.Finish(pc);
    return status;
}
