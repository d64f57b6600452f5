#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/firmware_image.h"
#include "ide/ide_channel.h"
#include "platform/platform.h"
#include "trace/event_bytes.h"
#include "trace/frame_writer.h"
#include "trace/group_folder.h"
#include "trace/trace_format.h"
#include "trace/whole_seam.h"
#include "trace/trace_header.h"

namespace trace {

// The seam of a run with --trace: every call the system makes through the
// platform is passed on to the PC's own platform, and what the system gets
// back goes into the trace in the order it came. The frames are compressed
// and written beside the run (FrameWriter); an access costs an append to a
// buffer in memory.
//
// A timer tick that arrives from the tick source is held and handed to the
// system's handler at the end of the next call the trace keeps, and the
// trace says so there: what the system sees of time then depends on the
// calls alone, not on the moment a thread ran, and a replay brings it back.
class Recorder final : public WholeSeam {
public:
    // args: the command line the run takes; carried: the image the program
    // carries, kept in the trace unless the run reads one from a file.
    // channels: the IDE channels the run is given, kept in the header.
    Recorder(const platform::Platform& pc, std::span<const std::string_view> args,
             const app::FirmwareImage* carried, const ide::ChannelList& channels = ide::ChannelList{});
    ~Recorder() override;

    // The platform for the run.
    platform::Platform& Traced() { return traced_; }
    // The run returned with status: the trace ends.
    void Finish(int status) { End(status); }

    // platform::PortIo
    std::uint8_t In8(std::uint16_t port) override {
        const std::uint8_t value = pc_.ports.In8(port);
        Port(Tag::In8, port, value);
        return value;
    }
    std::uint16_t In16(std::uint16_t port) override {
        const std::uint16_t value = pc_.ports.In16(port);
        Port(Tag::In16, port, value);
        return value;
    }
    void Out8(std::uint16_t port, std::uint8_t value) override {
        pc_.ports.Out8(port, value);
        Port(Tag::Out8, port, value);
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        pc_.ports.Out16(port, value);
        Port(Tag::Out16, port, value);
    }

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
    void WriteTickVector(platform::TickHandlerFn handler) override;
    void AcknowledgeInterrupt() override { pc_.timer.AcknowledgeInterrupt(); }

    // platform::Process
    [[noreturn]] void Exit(int status) override;
    bool StopRequested() override;
    void HoldStopRequests() override;
    bool StopRequestHeld() override;

    // platform::Heap
    void* Allocate(std::size_t bytes) override;
    void Release(void* block) override { pc_.heap.Release(block); }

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

    // platform::PcIdentity and RunStamp: the identity and the run id are
    // the header's, read once.
    platform::PcFacts Describe() override { return header_.pc; }
    std::int64_t UnixSeconds() override;
    std::string NewRunId() override { return header_.runId; }

    // platform::RunTrace
    platform::RunTrace::Result Open(std::string_view path, std::uint64_t budgetBytes) override;
    platform::RunTrace::Result Flush() override;
    platform::RunTrace::Sealed Seal(int status) override;

private:
    // The tick source's handler while the system's is in the vector.
    static void HoldTick(platform::TimerInterrupt& timer);
    static std::atomic<std::uint32_t> heldTicks_;

    // A key that stands for a foldable event's bytes: its tag and one field.
    static constexpr std::uint64_t Key(Tag tag, std::uint64_t field) {
        return std::uint64_t{static_cast<std::uint8_t>(tag)} << 56 | field;
    }
    static constexpr std::uint64_t kLargestKeyField = (std::uint64_t{1} << 56) - 1;

    void Port(Tag tag, std::uint16_t port, std::uint16_t value) {
        ++events_;
        folder_.Add(Key(tag, std::uint64_t{port} << 16 | value), [&] {
            out_.Byte(static_cast<std::uint8_t>(tag));
            out_.Word(port);
            if (tag == Tag::In8 || tag == Tag::Out8) {
                out_.Byte(static_cast<std::uint8_t>(value));
            } else {
                out_.Word(value);
            }
        });
        AfterEvent();
    }
    // A foldable event of one number.
    void Counted(Tag tag, std::uint64_t number) {
        ++events_;
        const auto encode = [&] {
            out_.Byte(static_cast<std::uint8_t>(tag));
            out_.Number(number);
        };
        if (number <= kLargestKeyField) {
            folder_.Add(Key(tag, number), encode);
        } else {
            folder_.Break();
            encode();
        }
        AfterEvent();
    }
    // An event of another kind: its tag now, its fields after.
    void Begin(Tag tag) {
        ++events_;
        folder_.Break();
        out_.Byte(static_cast<std::uint8_t>(tag));
    }
    void AfterEvent() {
        if (heldTicks_.load(std::memory_order_relaxed) != 0) [[unlikely]] DeliverTicks();
        if (buffer_.size() >= kFrameBytes || (writer_ && writer_->Wanted())) [[unlikely]] HandOver();
    }
    void DeliverTicks();
    void HandOver();
    void End(int status);

    platform::Platform pc_;
    TraceHeader header_;
    std::string path_;
    std::vector<std::uint8_t> buffer_;
    ByteSink out_{buffer_};
    std::uint64_t events_ = 0;
    std::uint64_t frameFirstEvent_ = 0;
    GroupFolder folder_{buffer_};
    std::uint32_t lastHundredths_ = 0;
    std::uint64_t lastMicros_ = 0;
    platform::TickHandlerFn original_;
    platform::TickHandlerFn vector_;
    bool delivering_ = false;
    bool ended_ = false;
    std::unique_ptr<FrameWriter> writer_;
    platform::RunTrace::Sealed sealed_;
    std::unique_ptr<platform::ServiceRecords> records_;
    platform::Platform traced_;
};

}  // namespace trace
