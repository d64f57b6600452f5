// The flasher on the simulated PC. Without a scenario: the target drive with
// an erase-then-program chip holding old firmware at IDE #2 master, an ATA
// disk at IDE #1 master, the other positions empty, the keys from the user's
// terminal, paced to real time. With --sim-scenario the file describes the
// PC and its keys. The screen is the user's terminal either way. Words that
// begin with --sim- are the simulated PC's own; every other word goes to the
// program.
#include <algorithm>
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
#include "sim/run_outputs.h"
#include "sim/scenario_reader.h"
#include "sim/screen_svg.h"
#include "sim/sim_heap.h"
#include "sim/sim_identity.h"
#include "sim/sim_options.h"
#include "sim/tee_console.h"
#include "trace/replayer.h"
#include "trace/text_trace.h"
#include "trace/trace_format.h"
#include "trace/trace_reader.h"
#include "trace/traced_run.h"

namespace {

// A refusal before the run, on one line where it fits; the words refused and
// the program's path as printable text.
std::string Refusal(std::string_view program, std::string_view error) {
    return platform::WrapToColumns(platform::Printable(program) + ": " + platform::Printable(error) + "\n");
}

// The trace, read whole and walked through before anything runs: 0, or
// the status of a refusal told on standard error (a trace cut off inside
// its first frame ends as one cut off later does).
int LoadTrace(std::string_view program, platform::FileStore& files, const std::string& path,
              std::optional<trace::TraceContents>& trace) {
    std::vector<std::uint8_t> bytes;
    const platform::FileStore::Result read = files.ReadWholeFile(path, trace::kMaxFileBytes, bytes);
    if (read.outcome != platform::FileStore::Outcome::Done) {
        const std::string why = read.outcome == platform::FileStore::Outcome::TooLarge ? "it is larger than any trace"
                                                                                       : read.reason;
        std::cerr << Refusal(program, "cannot replay " + path + ": " + why);
        return sim::kExitScenario;
    }
    trace::TraceReadResult parsed = trace::ReadTrace(bytes);
    const std::string damage = parsed.trace ? trace::CheckEvents(*parsed.trace) : parsed.error;
    if (!damage.empty()) {
        std::cerr << Refusal(program, "cannot replay " + path + ": " + damage);
        return parsed.outcome == trace::TraceRead::CutOff ? trace::kExitDeparted : sim::kExitScenario;
    }
    trace = std::move(parsed.trace);
    return 0;
}

// The files a replay writes: the picture of the screen and the text of the
// port accesses, made new before the run as a run's outputs are (never
// over a file that exists nor through a link at their names) and written
// whichever way it ends.
class ReplayFiles {
public:
    // 0, or the status of a file that cannot be made, told on standard error.
    int Open(std::string_view program, const sim::SimOptions& options) {
        program_ = program;
        screenshot_.name = options.screenshot;
        text_.name = options.textTrace;
        for (sim::NewFile* file : {&screenshot_, &text_}) {
            std::string why;
            if (file->name.empty() || (file->place = sim::NamedPlace(file->name, why))) continue;
            std::cerr << Refusal(program, "cannot create " + file->name + ": " + why);
            return sim::kExitOutputFile;
        }
        if (const std::string failed = sim::CreateAll({&screenshot_, &text_}); !failed.empty()) {
            std::cerr << Refusal(program, failed);
            return sim::kExitOutputFile;
        }
        if (!text_.file.Ok()) return 0;
        textStream_.emplace(text_.file.Get());
        textTrace_.emplace(*textStream_);
        return 0;
    }
    void WriteText(trace::Replayer& replayer) {
        if (textTrace_) replayer.WriteText(*textTrace_);
    }
    // Once; what cannot be written is told on standard error.
    void Finish(const sim::ScreenModel& screen) {
        if (finished_) return;
        finished_ = true;
        if (textTrace_) {
            textTrace_->Flush();
            if (!*textStream_ || !text_.file.Close()) std::cerr << Refusal(program_, "could not write " + text_.name);
        }
        if (!screenshot_.file.Ok()) return;
        const bool written = host::WriteAll(screenshot_.file.Get(), sim::ScreenSvg(screen));
        if (!screenshot_.file.Close() || !written) std::cerr << Refusal(program_, "could not write " + screenshot_.name);
    }

private:
    std::string program_;
    sim::NewFile screenshot_;
    sim::NewFile text_;
    std::optional<sim::FdOutputStream> textStream_;
    std::optional<trace::TextTrace> textTrace_;
    bool finished_ = false;
};

// The program against a trace in place of the simulated PC, with the
// trace's own command line; the screen is the user's terminal.
int Replay(std::string_view program, const sim::SimOptions& options) {
    if (!options.scenario.empty() || options.programArgs.size() > 1) {
        std::cerr << Refusal(program, "--sim-replay takes the trace's own command line: no scenario, no words")
                  << sim::SimUsage(program);
        return sim::kExitUsage;
    }
    host::HostFileStore store;
    // The replay's files are all apart: a picture written over the trace
    // would take the technician's only evidence.
    std::vector<app::RunFile> replayFiles = {{"--sim-replay", options.replay}};
    if (!options.screenshot.empty()) replayFiles.push_back({"--sim-screenshot", options.screenshot});
    if (!options.textTrace.empty()) replayFiles.push_back({"--sim-text-trace", options.textTrace});
    if (const std::string same = app::SameFileRefusal(store, replayFiles); !same.empty()) {
        std::cerr << Refusal(program, same);
        return sim::kExitUsage;
    }
    std::optional<trace::TraceContents> trace;
    if (const int refused = LoadTrace(program, store, options.replay, trace); refused != 0) return refused;
    ReplayFiles files;
    if (const int refused = files.Open(program, options); refused != 0) return refused;
    sim::ScreenModel screen;
    host::HostProcess hostProcess;
    sim::FinishingProcess process(hostProcess, [&] { files.Finish(screen); });
    host::AnsiConsole terminal;
    sim::TeeConsole console(terminal, screen);
    // Gives back what is left when the replay ends, as the simulated PC's.
    sim::SimHeap heap;
    trace::Replayer replayer(*trace, process, console, heap);
    files.WriteText(replayer);
    const std::vector<std::string_view> args(trace->header.args.begin(), trace->header.args.end());
    const int status = app::RunProgram(replayer.Replaying(), replayer.Image(), args, replayer.Channels());
    replayer.Finish(status);
    files.Finish(screen);
    return status;
}

// The scenario the options name, if any; false after a refusal told on
// standard error.
bool LoadScenario(std::string_view program, const std::string& path, std::optional<sim::Scenario>& scenario) {
    if (path.empty()) return true;
    sim::ScenarioRead read = sim::ReadScenarioFile(path);
    if (!read.scenario) {
        std::cerr << Refusal(program, read.error.Describe());
        return false;
    }
    scenario = std::move(read.scenario);
    return true;
}

// The program's files and the simulated PC's are all apart: a picture
// written over the log would cut it short. Empty, or what is refused.
std::string SameFileRefusal(platform::FileStore& files, const app::Options& programOptions,
                            const sim::SimOptions& options, const std::optional<sim::Scenario>& scenario) {
    std::vector<app::RunFile> runFiles = app::RunFiles(programOptions);
    const bool logGiven = !programOptions.logFile.empty();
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
    return app::SameFileRefusal(files, runFiles);
}

// A scenario's log is appended to by the program's own --log, which takes
// only a regular file and never follows a link at its name; its folders,
// as a scenario's other files', must be reached without one. False after a
// refusal told on standard error.
bool AddScenarioLog(std::string_view program, const std::optional<sim::Scenario>& scenario,
                    std::vector<std::string_view>& programArgs) {
    if (!scenario || scenario->logOutput.empty() ||
        std::find(programArgs.begin(), programArgs.end(), "--log") != programArgs.end()) {
        return true;
    }
    std::string why;
    if (!sim::FindPlace("", scenario->logOutput, why)) {
        std::cerr << Refusal(program, scenario->logOutput + ": " + why);
        return false;
    }
    programArgs.insert(programArgs.end(), {"--log", scenario->logOutput});
    return true;
}

// The run on the simulated PC, its outputs checked; the keys a scenario's,
// or the user's terminal's paced to real time.
int RunOnPc(std::string_view program, const sim::SimOptions& options, const std::optional<sim::Scenario>& scenario,
            const app::Preflight& preflight, const std::vector<std::string_view>& programArgs,
            sim::RunOutputs& outputs, platform::FileStore& files) {
    sim::PcSetup setup = scenario ? scenario->setup : sim::DefaultPcSetup(sim::DemoChip());
    setup.machine.pacedToRealTime = !options.fast && (!scenario || scenario->setup.machine.pacedToRealTime);
    sim::Pc pc(setup);
    // The channels the PC's kernel tells of, and those the user named, as
    // the real PC's 73KV finds them before any port is touched.
    const ide::DiscoveredChannels found = pc.Discover(preflight.options.channels);
    if (!found.namedChannelRefusal.empty()) {
        host::WriteAll(STDERR_FILENO, found.namedChannelRefusal);
        return app::kExitUsage;
    }
    // The run starts: nothing of a scenario's is made before this.
    if (const std::string failed = outputs.Create(); !failed.empty()) {
        std::cerr << Refusal(program, failed);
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
    const std::string noDriveNote = found.UnreachableDriveAdvice();
    const auto run = [&](platform::Keyboard& keyboard) {
        platform::Platform platform{ports, console, keyboard, pc.machine, pc.machine, process, heap, files, &records};
        platform.noDriveNote = noDriveNote;
        return trace::RunProgramTraced(platform, app::kEmbeddedImage, programArgs, preflight.options, found.channels);
    };
    host::WriteAll(STDERR_FILENO, found.Notice());
    int status = 0;
    if (scenario) {
        pc.keyboard.EchoTo(console);
        status = run(pc.keyboard);
    } else {
        host::TerminalKeyboard terminalKeys(console);
        sim::PacedKeyboard keyboard(terminalKeys, pc.machine);
        status = run(keyboard);
    }
    outputs.Finish(pc);
    return status;
}

// The program on the simulated PC, a scenario's or the default one.
int RunSimulated(std::string_view program, const sim::SimOptions& options) {
    // The program's help, version, the history of a log and a refused command
    // line need no simulated PC: no signal handler, no terminal mode.
    host::HostFileStore files;
    const app::Preflight preflight = app::CheckCommandLine(app::kEmbeddedImage, options.programArgs, files);
    if (preflight.exitStatus) {
        host::WriteAll(STDOUT_FILENO, preflight.stdoutText);
        host::WriteAll(STDERR_FILENO, preflight.stderrText);
        return *preflight.exitStatus;
    }
    std::optional<sim::Scenario> scenario;
    if (!LoadScenario(program, options.scenario, scenario)) return sim::kExitScenario;
    if (const std::string same = SameFileRefusal(files, preflight.options, options, scenario); !same.empty()) {
        std::cerr << Refusal(program, same);
        return sim::kExitUsage;
    }
    sim::RunOutputs outputs;
    const std::string unusable = outputs.Check({scenario ? scenario->flashOutput : "",
                                                scenario ? scenario->flashPosition : ide::IdePosition{0},
                                                scenario ? scenario->traceOutput : "", options.screenshot});
    if (!unusable.empty()) {
        std::cerr << Refusal(program, unusable);
        return sim::kExitOutputFile;
    }
    std::vector<std::string_view> programArgs = options.programArgs;
    if (!AddScenarioLog(program, scenario, programArgs)) return sim::kExitOutputFile;
    return RunOnPc(program, options, scenario, preflight, programArgs, outputs, files);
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
    return RunSimulated(argv[0], options);
}
