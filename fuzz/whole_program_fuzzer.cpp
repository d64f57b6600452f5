// The whole program on a simulated PC whose devices, keys, stop request and
// heap come from the fuzzer's bytes: a WorldSpec first, then the injected
// reads. Every run is checked against the promises of RunMonitor.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/fuzzed_keyboard.h"
#include "fuzz/read_injector.h"
#include "fuzz/run_monitor.h"
#include "fuzz/spin_skip.h"
#include "fuzz/timed_stop_process.h"
#include "sim/pc.h"
#include "timing/tick_countdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input({data, size});
    fuzz::WorldSpec spec;
    fuzz::SpecReader reader{input};
    // Must run before input.Rest() is taken below: the spec uses up the leading bytes, and the
    // injector gets what is left.
    fuzz::Serialize(reader, spec);
    const fuzz::World world = fuzz::WorldFor(spec);

    fuzz::RunMonitor monitor(world.maxNs);
    sim::Pc pc(fuzz::SetupFor(spec, monitor));
    fuzz::ReadInjector injector(pc.machine, input.Rest());
    fuzz::SpinSkip skip(injector, pc.machine);
    const ide::ChannelList channels = pc.Discover().channels;
    fuzz::FuzzedKeyboard keyboard(pc.machine, pc.screen, world.keys, channels.PositionCount());
    fuzz::TimedStopProcess process(pc.machine, world.stopAtNs);
    // Bound late because the PC's setup already needs the monitor, while the monitor needs the
    // finished PC. A port access then goes from the program through monitor and skip to the
    // injector, so the monitor checks each access the program makes but not the time skipping
    // beneath it.
    monitor.Bind(skip, pc.machine, pc.screen, keyboard, process, channels);
    // Runs inside Exit before it throws, so the blocks are counted before unwinding can run
    // destructors that free them.
    process.AtExit([&](int) { monitor.Exiting(pc.heap.LiveBlocks()); });
    if (world.failAllocation != 0) pc.heap.FailAllocation(world.failAllocation);
    pc.files.files[fuzz::kImageFileName] = world.imageBytes;
    platform::Platform platform{monitor, pc.screen, keyboard, pc.machine, pc.machine, process, pc.heap, pc.files};

    const app::FirmwareImage image{world.sizeText.c_str(), world.imageBytes};
    const std::vector<std::string_view> args(world.words.begin(), world.words.end());
    // This global outlives a run, and the fuzzer calls this function many times in one process;
    // without the reset one input's result could depend on the input before.
    timing::TickCountdown = 0;
    int status = 0;
    bool exitedFromInside = false;
    try {
        status = app::RunProgram(platform, image, args, channels);
    } catch (const sim::ProcessExit& exit) {
        status = exit.status;
        exitedFromInside = true;
    }
    monitor.Finish(status, exitedFromInside, pc.heap.LiveBlocks());
    return 0;
}
