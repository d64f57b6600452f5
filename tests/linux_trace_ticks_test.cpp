// The real PC's tick thread under a trace: a tick comes whenever the thread
// runs, and the program sees it where the trace says, on replay too.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/linux/tick_thread.h"
#include "sim/sim_heap.h"
#include "support/temporary_folder.h"
#include "timing/tick_countdown.h"
#include "trace/recorder.h"
#include "trace/replayer.h"
#include "trace/trace_reader.h"

namespace {

TEST(LinuxTraceTicks, TicksFromTheThreadReachTheProgramWhereTheTraceSaysAndThereOnReplay) {
    test::TemporaryFolder folder("trace-ticks");
    const std::string path = folder.Path("ticks.trace");
    // The views point into path, which has to outlive them.
    const std::vector<std::string_view> args = {"73KV", "--trace", path};
    constexpr int kLooks = 300;
    std::vector<std::uint16_t> seen;
    {
        // The one real part: the tick thread runs by the clock, while the screen, keyboard,
        // machine and files around it are simulated.
        realpc::TickThread ticks;
        sim::Pc pc;
        platform::Platform real{pc.trace, pc.screen, pc.keyboard, pc.machine, ticks, pc.process, pc.heap, pc.files,
                                &pc.records};
        trace::Recorder recorder(real, args, nullptr);
        platform::Platform& traced = recorder.Traced();
        ASSERT_TRUE(traced.trace->Open(path, 0).done);
        ASSERT_TRUE(timing::InstallTickHook(traced.timer));
        // 300 ms bring about five ticks, so the countdown ends near 995, far from zero. The check
        // after the block asks for three, which leaves room for a slow start.
        timing::TickCountdown = 1000;
        for (int i = 0; i < kLooks; ++i) {
            // The port read puts an event into the trace at each look, and the sleep lets the
            // thread's ticks fall between the looks.
            traced.ports.In8(0x1F7);
            seen.push_back(timing::TickCountdown);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(timing::RemoveTickHook(traced.timer));
        // The trace has to be finished before the file is read back below.
        recorder.Finish(0);
        ticks.Stop();
    }
    // About 300 ms at 18.2 ticks a second.
    EXPECT_LE(seen.back(), 997) << "no ticks came";

    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const trace::TraceReadResult read = trace::ReadTrace(bytes);
    ASSERT_TRUE(read.trace) << read.error;
    // The replayer is given no timer, so its ticks can come only from the trace.
    sim::SimProcess process;
    sim::ScreenModel screen;
    sim::SimHeap heap;
    trace::Replayer replayer(*read.trace, process, screen, heap);
    platform::Platform& replaying = replayer.Replaying();
    ASSERT_TRUE(replaying.trace->Open(path, 0).done);
    ASSERT_TRUE(timing::InstallTickHook(replaying.timer));
    // TickCountdown is a global that the recorded part has counted down; both parts must start
    // from the same value.
    timing::TickCountdown = 1000;
    std::vector<std::uint16_t> replayed;
    // The same calls in the same order as when recording, but without the sleep: time plays no
    // part here.
    for (int i = 0; i < kLooks; ++i) {
        replaying.ports.In8(0x1F7);
        replayed.push_back(timing::TickCountdown);
    }
    EXPECT_TRUE(timing::RemoveTickHook(replaying.timer));
    replayer.Finish(0);
    // Every look is compared, so a tick that comes one look early or late fails, even when the
    // final count agrees.
    EXPECT_EQ(replayed, seen);
}

}  // namespace
