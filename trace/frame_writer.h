#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_trace.h"

struct ZSTD_CCtx_s;
using ZSTD_CCtx = ZSTD_CCtx_s;

namespace trace {

// Compresses the trace's frames and writes them to its file on a thread of
// its own, beside the run: handing a frame over never waits for the disk.
// Each frame is written whole and flushed to the disk before the next, so
// a file cut off by a power cut holds whole frames and at most a part of
// one. A frame that cannot be written ends the writing: the trace stops at
// the first event of that frame, and the file at the frame before it, as
// they do at a frame that would take the file past its budget. A second
// with no frame handed over raises
// Wanted, so that a slow run's trace reaches the disk as it goes too.
class FrameWriter {
public:
    // Takes the file, made new and open for writing; budgetBytes: its
    // largest size (0: none).
    FrameWriter(int fd, std::uint64_t budgetBytes);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // firstEvent: the number of the frame's first event, for where a failed
    // trace stops.
    void Hand(std::vector<std::uint8_t> contents, std::uint64_t firstEvent);
    // Read at every event: one relaxed load.
    bool Wanted() const { return wanted_.load(std::memory_order_relaxed); }
    // Waits until every frame handed over is on the disk.
    platform::RunTrace::Result Sync();
    // Sync, then the end of the thread and of the file.
    platform::RunTrace::Sealed Close();

private:
    struct Frame {
        std::vector<std::uint8_t> contents;
        std::uint64_t firstEvent;
    };
    void Run();
    void RunFrames();
    bool WriteFrame(const Frame& frame);

    int fd_;
    std::uint64_t budgetBytes_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable written_;
    std::deque<Frame> queue_;
    bool busy_ = false;
    std::atomic<bool> wanted_{false};
    bool closing_ = false;
    // Touched by the thread alone until Close has joined it.
    std::uint64_t bytes_ = 0;
    std::vector<std::uint8_t> digestState_;
    ZSTD_CCtx* context_ = nullptr;
    bool failed_ = false;
    std::string reason_;
    std::uint64_t stopsAt_ = 0;
    std::thread thread_;
};

}  // namespace trace
