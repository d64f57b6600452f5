// The trace reader and the replay against bytes of anyone's making, as a
// technician's file may be: an input that begins as a zstd frame is taken
// as a trace file; any other is taken as a trace's contents after its magic
// and version and put into a frame first, so that the header and the
// events are reached past the frame's checks. A trace that reads whole is then replayed: the program
// runs against it to its end, its departure or the trace's end. Besides the
// sanitizers: a trace the walk accepts expands to no more events than it
// counted, and a replay ends with the trace's status, 76, or an exit of the
// program's own.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "sim/sim_heap.h"
#include "sim/screen_model.h"
#include "sim/sim_process.h"
#include "timing/tick_countdown.h"
#include "trace/event_cursor.h"
#include "trace/trace_format.h"
#include "trace/replayer.h"
#include "trace/trace_reader.h"

namespace {

// A replay of more events is left out: the program's polls would only take
// the fuzzer's time.
constexpr std::uint64_t kMostEventsReplayed = 200'000;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "\n=== trace: %s\n", what);
    std::abort();
}

std::vector<std::uint8_t> AsFile(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kFrameMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
    if (size >= 4 && std::equal(data, data + 4, kFrameMagic)) return {data, data + size};
    // Past the magic and the version, which the fuzzer would take long to find.
    std::vector<std::uint8_t> contents(trace::kMagic.begin(), trace::kMagic.end());
    contents.push_back(trace::kFormatVersion);
    contents.insert(contents.end(), data, data + size);
    std::vector<std::uint8_t> file(ZSTD_compressBound(contents.size()));
    // With its checksum, as the recorder writes every frame: the reader takes no other.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    const std::size_t packed = ZSTD_compress2(context, file.data(), file.size(), contents.data(), contents.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(packed)) Broken("the input could not be put into a frame");
    file.resize(packed);
    return file;
}

// The events once the groups are expanded, counted up to one past limit:
// a walk to the format's bound would take the fuzzer's time for a trace it
// leaves out anyway.
std::uint64_t ExpandedEvents(const trace::TraceContents& contents, std::uint64_t limit) {
    trace::EventCursor cursor(std::span<const std::uint8_t>(contents.contents).subspan(contents.eventsStart));
    trace::Event event;
    std::uint64_t events = 0;
    while (events <= limit && cursor.Next(event)) ++events;
    if (cursor.Damaged()) Broken("the walk accepted events the expansion finds damaged");
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const trace::TraceReadResult read = trace::ReadTrace(AsFile(data, size));
    if (!read.trace) return 0;
    if (!trace::CheckEvents(*read.trace).empty()) return 0;
    if (ExpandedEvents(*read.trace, kMostEventsReplayed) > kMostEventsReplayed) return 0;

    sim::SimProcess process;
    sim::ScreenModel screen;
    sim::SimHeap heap;
    trace::Replayer replayer(*read.trace, process, screen, heap);
    const std::vector<std::string_view> args(read.trace->header.args.begin(), read.trace->header.args.end());
    timing::TickCountdown = 0;
    try {
        const int status = app::RunProgram(replayer.Replaying(), replayer.Image(), args, replayer.Channels());
        replayer.Finish(status);
    } catch (const sim::ProcessExit&) {
        // The program's failure exit, the trace's end or a departure.
    }
    return 0;
}
