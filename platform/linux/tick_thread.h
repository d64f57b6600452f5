#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/timer_interrupt.h"

namespace realpc {

// The PC's user timer tick for a Linux process: a thread that calls the
// handler held in the vector 18.2065 times a second, from construction until
// Stop. The vector starts empty (no handler: a tick does nothing). The
// thread takes no signals, so Ctrl-C always reaches the main flow.
class TickThread final : public platform::TimerInterrupt {
public:
    TickThread();
    ~TickThread() override;
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

    // Ends the ticks and waits for the thread; a second call does nothing.
    void Stop();

    platform::TickHandlerFn ReadTickVector() override { return vector_.load(); }
    void WriteTickVector(platform::TickHandlerFn handler) override { vector_.store(handler); }
    // No interrupt controller to acknowledge: a user program must never
    // write to the real one.
    void AcknowledgeInterrupt() override {}

private:
    void Run();

    std::atomic<platform::TickHandlerFn> vector_{nullptr};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace realpc
