// Host CPU per port access on the real PC: through the port seam (one
// virtual call, then the instruction) against the in instruction written
// inline in the loop; and how long one step of the refresh-toggle delay
// lasts with this backend's ports and clock (at least 15 us, whether bit 4
// of port 0x61 changes with the refresh or on every read). Two ports are
// read, neither of which a read changes: port 0x61, and the error register
// of IDE #1 (0x1F1), as an IDE register access costs on this board. Needs
// port access: as root on a PC with no driver on IDE #1, or inside the QEMU
// guest; elsewhere it says so and ends without measuring.

#include <benchmark/benchmark.h>
#include <sys/io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/linux_ports.h"
#include "platform/linux/monotonic_clock.h"
#include "platform/linux/port_instructions.h"
#include "timing/refresh_toggle_delay.h"

namespace {

constexpr std::uint16_t kRefreshPort = 0x61;
constexpr std::uint16_t kIdeErrorPort = 0x1F1;

void DirectIn(benchmark::State& state) {
    const auto port = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(realpc::InByte(port));
}
BENCHMARK(DirectIn)->Arg(kRefreshPort)->Arg(kIdeErrorPort);

// The variant in use when no kernel driver holds a channel.
void SeamIn8(benchmark::State& state) {
    const auto port = static_cast<std::uint16_t>(state.range(0));
    platform::PortIo& ports = realpc::LinuxPortsFor({false, false});
    for (auto _ : state) benchmark::DoNotOptimize(ports.In8(port));
}
BENCHMARK(SeamIn8)->Arg(kRefreshPort)->Arg(kIdeErrorPort);

// With IDE #2 held, every access also tests the port against its range.
void SeamIn8OneChannelHeld(benchmark::State& state) {
    const auto port = static_cast<std::uint16_t>(state.range(0));
    platform::PortIo& ports = realpc::LinuxPortsFor({false, true});
    for (auto _ : state) benchmark::DoNotOptimize(ports.In8(port));
}
BENCHMARK(SeamIn8OneChannelHeld)->Arg(kRefreshPort)->Arg(kIdeErrorPort);

void RefreshToggleDelayStep(benchmark::State& state) {
    platform::PortIo& ports = realpc::LinuxPortsFor({false, false});
    realpc::MonotonicClock clock;
    for (auto _ : state) timing::RefreshToggleDelay(ports, clock, 1);
}
BENCHMARK(RefreshToggleDelayStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (::ioperm(kRefreshPort, 1, 1) != 0 || ::ioperm(kIdeErrorPort, 1, 1) != 0) {
        std::printf("linux_port_access_bench: skipped, no port access here (ioperm: %s); "
                    "run it as root on a PC, or in the QEMU guest\n",
                    std::strerror(errno));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
