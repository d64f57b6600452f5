#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/port_io.h"
#include "platform/timer_interrupt.h"
#include "sim/port_device.h"

namespace sim {

// The simulated PC's bus, time and timer. Time is simulated: every port
// access costs one bus cycle, a millisecond wait advances it directly, and
// the timer calls the handler in vector 0x1C at 18.2065 Hz of that time.
class Machine final : public platform::PortIo, public platform::TimerInterrupt, public platform::Clock {
public:
    struct Options {
        std::uint64_t busCycleNs = 1000;
        bool pacedToRealTime = false;  // sleep so that simulated time never runs ahead
    };

    Machine();
    explicit Machine(Options options);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Devices register the ports they decode; an unclaimed port reads 0xFF.
    void Claim(std::uint16_t firstPort, std::uint16_t count, PortDevice& device);

    std::uint64_t NowNs() const { return nowNs_; }
    // Advances simulated time, delivering every timer tick that falls due.
    void Advance(std::uint64_t ns);
    // In paced mode, brings simulated time up to real time (while the
    // program waits for the user, say).
    void CatchUpWithRealTime();

    std::uint64_t PortAccesses() const { return portAccesses_; }
    std::uint64_t TicksDelivered() const { return ticksDelivered_; }
    std::uint64_t EndOfInterruptWrites() const { return eoiWrites_; }
    // Handler that vector 0x1C holds at power-on: the BIOS's empty one.
    static void BiosTickHandler(platform::TimerInterrupt& timer);

    // platform::PortIo
    std::uint8_t In8(std::uint16_t port) override;
    std::uint16_t In16(std::uint16_t port) override;
    void Out8(std::uint16_t port, std::uint8_t value) override;
    void Out16(std::uint16_t port, std::uint16_t value) override;

    // platform::TimerInterrupt
    platform::TickHandlerFn ReadTickVector() override { return tickVector_; }
    void WriteTickVector(platform::TickHandlerFn handler) override { tickVector_ = handler; }
    void AcknowledgeInterrupt() override;

    // platform::Clock
    std::uint32_t NowHundredths() override { return static_cast<std::uint32_t>(nowNs_ / 10'000'000); }
    void WaitMs(std::uint32_t ms) override { Advance(std::uint64_t{ms} * 1'000'000); }
    std::uint64_t NowMicros() override { return nowNs_ / 1000; }

    // Tick k falls at k / 18.2065 s.
    static std::uint64_t TickTimeNs(std::uint64_t tick) { return tick * 10'000'000'000'000ull / 182'065; }

private:
    class InterruptController;
    class SystemControlPortB;

    // The device claimed last for the port wins, as when a test puts its own
    // device over a channel.
    PortDevice* DeviceAt(std::uint16_t port) const {
        for (auto claim = claims_.rbegin(); claim != claims_.rend(); ++claim) {
            if (static_cast<std::uint16_t>(port - claim->firstPort) < claim->count) return claim->device;
        }
        return nullptr;
    }
    void BusCycle() { ++portAccesses_; Advance(options_.busCycleNs); }
    void DeliverTick();
    void Pace();

    // A handful of ranges: a table of every port would cost each machine
    // half a megabyte to set up.
    struct Claimed {
        std::uint16_t firstPort;
        std::uint16_t count;
        PortDevice* device;
    };

    Options options_;
    std::vector<Claimed> claims_;
    std::uint64_t nowNs_ = 0;
    std::uint64_t nextTick_ = 1;
    std::uint64_t portAccesses_ = 0;
    std::uint64_t ticksDelivered_ = 0;
    std::uint64_t eoiWrites_ = 0;
    bool inInterrupt_ = false;
    platform::TickHandlerFn tickVector_ = &BiosTickHandler;
    std::unique_ptr<InterruptController> pic_;
    std::unique_ptr<SystemControlPortB> portB_;
    std::uint64_t realStartNs_ = 0;
};

}  // namespace sim
