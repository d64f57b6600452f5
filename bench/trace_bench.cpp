// What a trace (--trace) costs a run. Per port access: the seam's own
// indirect call to ports that answer at once, and the same through the
// recorder, writing its trace beside the run; a poll the trace folds and
// accesses it cannot fold are timed apart. Their difference is the added
// cost per access, measured against the legacy port access of about 1 us
// that a real PC's IDE register takes. Per chip: the trace of a whole
// upgrade of the sample image on the simulated PC, as trace_bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "sim/jedec_flash_chip.h"
#include "sim/pc.h"
#include "timing/tick_countdown.h"
#include "tools/sample_image.h"
#include "trace/recorder.h"

namespace {

// Ports that answer at once, a status that does not change: what remains
// is the seam's own cost.
class InstantPorts final : public platform::PortIo {
public:
    std::uint8_t In8(std::uint16_t) override { return 0x70; }
    std::uint16_t In16(std::uint16_t) override { return 0x7070; }
    void Out8(std::uint16_t, std::uint8_t) override {}
    void Out16(std::uint16_t, std::uint16_t) override {}
};

std::string TracePath(const char* name) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string() + "-" + std::to_string(::getpid());
    std::filesystem::remove(path);
    return path;
}

// A poll the trace folds: the same read again and again.
void Poll(platform::PortIo& ports, benchmark::State& state) {
    for (auto _ : state) {
        ports.Out8(0x172, 0x95);
        benchmark::DoNotOptimize(ports.In8(0x177));
    }
    state.SetItemsProcessed(2 * state.iterations());
}

// Accesses that never repeat within a group's reach, as a chunk's bytes.
void Stream(platform::PortIo& ports, benchmark::State& state) {
    std::uint8_t value = 0;
    for (auto _ : state) {
        ports.Out8(0x173, value);
        value = static_cast<std::uint8_t>(value * 5 + 1);
        benchmark::DoNotOptimize(ports.In8(0x177));
    }
    state.SetItemsProcessed(2 * state.iterations());
}

template <void (*Accesses)(platform::PortIo&, benchmark::State&)>
void Direct(benchmark::State& state) {
    InstantPorts instant;
    platform::PortIo& ports = instant;
    Accesses(ports, state);
}

template <void (*Accesses)(platform::PortIo&, benchmark::State&)>
void Recorded(benchmark::State& state) {
    sim::Pc pc;
    InstantPorts instant;
    platform::Platform platform{instant, pc.screen, pc.keyboard, pc.machine, pc.machine, pc.process, pc.heap,
                                pc.files, &pc.records};
    const std::string path = TracePath("trace-bench");
    const std::vector<std::string_view> args = {"73KV", "--trace", path};
    {
        trace::Recorder recorder(platform, args, nullptr);
        if (!recorder.Traced().trace->Open(path, 0).done) {
            state.SkipWithError("the trace could not be made");
            return;
        }
        Accesses(recorder.Traced().ports, state);
        recorder.Finish(0);
    }
    std::filesystem::remove(path);
}

BENCHMARK(Direct<Poll>)->Name("SeamPoll/direct");
BENCHMARK(Recorded<Poll>)->Name("SeamPoll/recorded");
BENCHMARK(Direct<Stream>)->Name("SeamStream/direct");
BENCHMARK(Recorded<Stream>)->Name("SeamStream/recorded");

void WholeUpgradeTrace(benchmark::State& state, sim::ChipTraits traits) {
    const std::vector<std::uint8_t> image = tools::SampleImage();
    const std::string sizeText = std::to_string(image.size());
    const app::FirmwareImage firmware{sizeText.c_str(), image};
    const std::string path = TracePath("trace-bench-upgrade");
    const std::vector<std::string_view> words{"73KV", "--trace", path};
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        sim::Pc pc(sim::DefaultPcSetup([traits](sim::Machine& machine) {
            return sim::MakeChip(traits, machine, {.contents = sim::InitialContents::OldFirmware});
        }));
        pc.trace.SetRecording(false);
        timing::TickCountdown = 0;
        state.ResumeTiming();
        int status = -1;
        {
            trace::Recorder recorder(pc.platform, words, &firmware);
            try {
                status = app::RunProgram(recorder.Traced(), firmware, words);
            } catch (const sim::ProcessExit& exit) {
                status = exit.status;
            }
            recorder.Finish(status);
        }
        if (status != 0) {
            state.SkipWithError("the upgrade did not pass");
            return;
        }
        bytes += static_cast<double>(std::filesystem::file_size(path));
    }
    state.counters["trace_bytes"] = bytes / static_cast<double>(state.iterations());
    std::filesystem::remove(path);
}

const bool registered = [] {
    for (const sim::ChipTraits& traits : sim::kSimChips) {
        benchmark::RegisterBenchmark(("WholeUpgradeTrace/" + std::string(traits.name)).c_str(), WholeUpgradeTrace,
                                     traits)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
