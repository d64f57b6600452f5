// The whole upgrade of the sample image on the simulated PC, one benchmark
// per chip, from the key press at the prompt to PASS. Reported per run:
//   port_accesses        every port read and write the program made
//   address_phases       flash-mode address phases the drive answered
//   accesses_per_phase   port accesses per address phase, all included
//   sim_seconds          simulated time on the PC's bus and clock
//   host_ns_per_access   host CPU per port access, simulation included
// The program must make no port access beyond its sequences: a change that
// adds one per byte shows at once in accesses_per_phase.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "sim/jedec_flash_chip.h"
#include "sim/pc.h"
#include "timing/tick_countdown.h"
#include "tools/sample_image.h"

namespace {

double ProcessCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

void WholeUpgrade(benchmark::State& state, sim::ChipTraits traits) {
    const std::vector<std::uint8_t> image = tools::SampleImage();
    const std::string sizeText = std::to_string(image.size());
    const std::vector<std::string_view> words{"73KV"};
    double accesses = 0, phases = 0, simNs = 0, cpuNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim::Pc pc(sim::DefaultPcSetup([traits](sim::Machine& machine) {
            return sim::MakeChip(traits, machine, {.contents = sim::InitialContents::OldFirmware});
        }));
        pc.trace.SetRecording(false);
        timing::TickCountdown = 0;
        state.ResumeTiming();

        const double cpuBefore = ProcessCpuNs();
        int status = -1;
        try {
            status = app::RunProgram(pc.platform, app::FirmwareImage{sizeText.c_str(), image}, words);
        } catch (const sim::ProcessExit& exit) {
            status = exit.status;
        }
        cpuNs += ProcessCpuNs() - cpuBefore;
        if (status != 0) {
            state.SkipWithError("the upgrade did not pass");
            return;
        }
        accesses += static_cast<double>(pc.machine.PortAccesses());
        phases += static_cast<double>(pc.Drive(sim::kDefaultDrivePosition).AddressPhases());
        simNs += static_cast<double>(pc.machine.NowNs());
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["port_accesses"] = accesses / runs;
    state.counters["address_phases"] = phases / runs;
    state.counters["accesses_per_phase"] = accesses / phases;
    state.counters["sim_seconds"] = simNs / runs / 1e9;
    state.counters["host_ns_per_access"] = cpuNs / accesses;
}

const bool registered = [] {
    for (const sim::ChipTraits& traits : sim::kSimChips) {
        benchmark::RegisterBenchmark(("WholeUpgrade/" + std::string(traits.name)).c_str(), WholeUpgrade, traits)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
