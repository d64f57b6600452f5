/*
 * Calls the tick handler on a thread of its own, paced by TickSchedule, until Stop sets the flag,
 * wakes the thread and joins it.
 */
#include "platform/linux/tick_thread.h"

#include "platform/host/signal_free_thread.h"
#include "platform/linux/tick_schedule.h"

namespace realpc {

static_assert(std::atomic<platform::TickHandlerFn>::is_always_lock_free);

TickThread::TickThread() : thread_(host::StartSignalFreeThread([this] { Run(); })) {}

TickThread::~TickThread() { Stop(); }

void TickThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TickThread::Run() {
    TickSchedule schedule(TickSchedule::Clock::now());
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_until(lock, schedule.NextTick(), [this] { return stopping_; })) {
        // Unlocked for the handler, so that Stop can set the flag meanwhile; its join then waits
        // for the handler to return.
        lock.unlock();
        if (const platform::TickHandlerFn handler = vector_.load()) handler(*this);
        schedule.Delivered(TickSchedule::Clock::now());
        lock.lock();
    }
}

}  // namespace realpc
