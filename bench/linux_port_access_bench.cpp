// Host CPU per port access on the real PC: through the port seam (one
// virtual call, then the instruction) against the in instruction written
// inline in the loop; and how long one step of the refresh-toggle delay
// lasts with this backend's ports and clock (at least 15 us, whether bit 4
// of port 0x61 changes with the refresh or on every read). Only port 0x61 is
// read, which changes nothing on the board. Needs port access: as root on a
// PC, or inside the QEMU guest; elsewhere it says so and ends without
// measuring.

#include <benchmark/benchmark.h>
#include <sys/io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/linux_ports.h"
#include "platform/linux/monotonic_clock.h"
#include "platform/linux/port_access.h"
#include "platform/linux/port_instructions.h"
#include "timing/refresh_toggle_delay.h"

namespace {

constexpr std::uint16_t kPort = realpc::kSystemControlPort;

void DirectIn(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(realpc::InByte(kPort));
}
BENCHMARK(DirectIn);

// The variant in use when no kernel driver holds a channel.
void SeamIn8(benchmark::State& state) {
    platform::PortIo& ports = realpc::LinuxPortsFor({false, false});
    for (auto _ : state) benchmark::DoNotOptimize(ports.In8(kPort));
}
BENCHMARK(SeamIn8);

// With one channel held, every access also tests the port against it.
void SeamIn8OneChannelHeld(benchmark::State& state) {
    platform::PortIo& ports = realpc::LinuxPortsFor({true, false});
    for (auto _ : state) benchmark::DoNotOptimize(ports.In8(kPort));
}
BENCHMARK(SeamIn8OneChannelHeld);

void RefreshToggleDelayStep(benchmark::State& state) {
    platform::PortIo& ports = realpc::LinuxPortsFor({false, false});
    realpc::MonotonicClock clock;
    for (auto _ : state) timing::RefreshToggleDelay(ports, clock, 1);
}
BENCHMARK(RefreshToggleDelayStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (::ioperm(kPort, 1, 1) != 0) {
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
