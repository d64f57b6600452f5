#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/firmware_image.h"
#include "platform/platform.h"
#include "trace/dialogue_phase.h"
#include "trace/event_cursor.h"
#include "trace/trace_reader.h"
#include "trace/whole_seam.h"

namespace trace {

class TextTrace;

// The status of a replay that departs from its trace, or that runs past a
// trace that was cut off.
inline constexpr int kExitDeparted = 76;
// The status of a replay that a stop request (Ctrl-C, a termination
// request, a hang-up) ended before the run did.
inline constexpr int kExitReplayStopped = 75;

// Damage that only a walk through every event shows; empty when there is
// none. A trace is walked so before it is replayed: nothing runs on a
// damaged one.
std::string CheckEvents(const TraceContents& trace);

// The seam of a replay: the run takes from the trace each value it took
// from outside when it was recorded, every port write and every argument
// the trace keeps is compared with it, ticks come at the points they came,
// and the files and the service log give their recorded results without
// the disk. At the first departure, or where the trace ends before the run
// does, it says where on standard error and ends the process with
// kExitDeparted. A run that reaches the trace's end is told as well: the
// events matched, the phases of the drive's dialogue and where it ended.
// The replaying process's own stop requests end the replay, with
// kExitReplayStopped; the trace's stand in for them inside the run.
class Replayer final : public WholeSeam {
public:
    // process: the process of the replay itself; console: the screen, for
    // the echo of keys; heap: memory for the allocations the trace granted.
    Replayer(const TraceContents& trace, platform::Process& process, platform::Console& console,
             platform::Heap& heap);

    platform::Platform& Replaying() { return platform_; }
    // The image the recorded run carried; the placeholder when it read one.
    const app::FirmwareImage& Image() const { return image_; }
    // The IDE channels the recorded run found, to be given to the run again.
    const ide::ChannelList& Channels() const { return trace_.header.channels; }
    // The run returned with status: it must be the trace's end.
    void Finish(int status) { Ending(status); }
    // From now on each port access taken is written to text too.
    void WriteText(TextTrace& text) { text_ = &text; }

    // platform::PortIo
    std::uint8_t In8(std::uint16_t port) override;
    std::uint16_t In16(std::uint16_t port) override;
    void Out8(std::uint16_t port, std::uint8_t value) override;
    void Out16(std::uint16_t port, std::uint16_t value) override;

    // platform::Clock
    std::uint32_t NowHundredths() override;
    void WaitMs(std::uint32_t ms) override;
    std::uint64_t NowMicros() override;

    // platform::Keyboard
    bool KeyWaiting() override;
    bool WaitForKey(std::uint32_t ms) override;
    int ReadKey() override;
    int ReadKeyEcho() override;

    // platform::TimerInterrupt
    platform::TickHandlerFn ReadTickVector() override { return vector_; }
    void WriteTickVector(platform::TickHandlerFn handler) override { vector_ = handler; }
    void AcknowledgeInterrupt() override {}

    // platform::Process
    [[noreturn]] void Exit(int status) override;
    bool StopRequested() override;
    void HoldStopRequests() override;
    bool StopRequestHeld() override;

    // platform::Heap
    void* Allocate(std::size_t bytes) override;
    void Release(void* block) override { heap_.Release(block); }

    // platform::FileStore
    platform::FileStore::Result CheckNewFileTarget(std::string_view path) override;
    std::vector<std::optional<Identity>> IdentitiesOf(std::span<const std::string_view> paths) override;
    platform::FileStore::Result CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes,
                                              const std::function<bool()>& stopRequested) override;
    platform::FileStore::Result ReadWholeFile(std::string_view path, std::size_t maxBytes,
                                              std::vector<std::uint8_t>& bytes) override;

    // platform::ServiceLog
    platform::ServiceLog::Check CheckExisting(std::string_view path) override;
    platform::ServiceLog::Result Append(std::string_view path, std::string_view line, bool newFile) override;

    // platform::PcIdentity and RunStamp
    platform::PcFacts Describe() override { return trace_.header.pc; }
    std::int64_t UnixSeconds() override;
    std::string NewRunId() override { return trace_.header.runId; }

    // platform::RunTrace
    // The budget changes nothing the system sees.
    platform::RunTrace::Result Open(std::string_view path, std::uint64_t budgetBytes) override;
    platform::RunTrace::Result Flush() override;
    platform::RunTrace::Sealed Seal(int status) override;

private:
    // The next event, which must be of the tag the program's call makes.
    // did tells what the program did, for a departure's message only.
    template <class Did>
    const Event& Take(Tag tag, const Did& did) {
        // Where the process's end returns (a test's), what the program does
        // on its way out is no longer compared.
        if (departed_) [[unlikely]] return taken_;
        if (ended_ || !haveNext_) [[unlikely]] RanPast(did());
        taken_ = next_;
        Advance();
        if ((++events_ & kStopLookEvery) == 0 && ForwardingProcess::StopRequested()) [[unlikely]] Stopped();
        Count(taken_);
        if (taken_.tag != tag) [[unlikely]] Departed(did());
        return taken_;
    }
    template <class Did>
    void Compare(bool same, const Did& did) {
        if (!same && !departed_) [[unlikely]] Departed(did());
    }
    // Ticks the trace hands to the handler after the call just answered.
    void AfterCall();
    void Ending(int status);
    void Count(const Event& event);
    [[noreturn]] void Stopped();
    [[noreturn]] void RanPast(const std::string& did);
    [[noreturn]] void Departed(const std::string& did);
    [[noreturn]] void Depart(const std::string& what, int status = kExitDeparted);
    std::string Where() const;
    std::string Matched(int status) const;
    void Advance();

    const TraceContents& trace_;
    platform::Console& console_;
    platform::Heap& heap_;
    app::FirmwareImage image_;
    EventCursor cursor_;
    Event next_;
    bool haveNext_ = false;
    Event taken_;
    std::uint64_t events_ = 0;
    // The replaying process's stop requests are looked at every so many
    // events (a mask): a few microseconds apart.
    static constexpr std::uint64_t kStopLookEvery = 0x3FF;

    std::uint64_t portAccesses_ = 0;
    std::uint64_t ticks_ = 0;
    DialoguePhase phase_{trace_.header.channels};
    TextTrace* text_ = nullptr;
    std::uint32_t hundredths_ = 0;
    std::uint64_t micros_ = 0;
    platform::TickHandlerFn vector_;
    bool ended_ = false;
    bool departed_ = false;
    platform::ServiceRecords records_{*this, *this, *this};
    platform::Platform platform_;
};

}  // namespace trace
