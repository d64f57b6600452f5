/*
 * Keeps simulated time and carries port accesses to devices. Each access first goes through
 * BusCycle, which counts it and calls Advance; only then is the device looked up, so it sees the
 * time after the cycle. Advance steps from tick to tick, and DeliverTick calls the handler in
 * tickVector_. That handler may touch ports and so enter Advance again.
 */
#include "sim/machine.h"

#include <chrono>
#include <thread>

namespace sim {

namespace {
constexpr std::uint16_t kPicCommandPort = 0x20;
constexpr std::uint8_t kNonSpecificEoi = 0x20;
constexpr std::uint16_t kPortB = 0x61;
constexpr std::uint64_t kRefreshToggleNs = 15'090;

std::uint64_t RealNowNs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

// The primary interrupt controller: only its end-of-interrupt command matters.
class Machine::InterruptController final : public PortDevice {
public:
    explicit InterruptController(Machine& machine) : machine_(machine) {}
    std::uint8_t Read8(std::uint16_t) override { return 0x00; }
    void Write8(std::uint16_t, std::uint8_t value) override {
        if (value == kNonSpecificEoi) ++machine_.eoiWrites_;
    }

private:
    Machine& machine_;
};

// System control port B: bit 4 is the memory-refresh toggle.
class Machine::SystemControlPortB final : public PortDevice {
public:
    explicit SystemControlPortB(const Machine& machine) : machine_(machine) {}
    std::uint8_t Read8(std::uint16_t) override {
        // The level comes from the time alone: clear up to 15,089 ns, set from 15,090, clear again
        // from 30,180. A polling loop sees it change because its own reads cost time.
        return (machine_.NowNs() / kRefreshToggleNs) % 2 == 0 ? 0x00 : 0x10;
    }
    void Write8(std::uint16_t, std::uint8_t) override {}

private:
    const Machine& machine_;
};

Machine::Machine() : Machine(Options{}) {}

Machine::Machine(Options options)
    : options_(options),
      pic_(std::make_unique<InterruptController>(*this)),
      portB_(std::make_unique<SystemControlPortB>(*this)),
      realStartNs_(RealNowNs()) {
    Claim(kPicCommandPort, 1, *pic_);
    Claim(kPortB, 1, *portB_);
}

// Defined here, where both port device classes are complete, as unique_ptr needs in order to
// delete them.
Machine::~Machine() = default;

// Keeps only a pointer, so the device must outlive its use on the bus.
void Machine::Claim(std::uint16_t firstPort, std::uint16_t count, PortDevice& device) {
    claims_.push_back({firstPort, count, &device});
}

void Machine::BiosTickHandler(platform::TimerInterrupt&) {}

void Machine::Advance(std::uint64_t ns) {
    const std::uint64_t target = nowNs_ + ns;
    while (TickTimeNs(nextTick_) <= target) {
        nowNs_ = TickTimeNs(nextTick_);
        // Moved on before delivery: a port access in the handler calls Advance again, which would
        // otherwise find this same tick still due.
        ++nextTick_;
        DeliverTick();
    }
    nowNs_ = target;
}

// Counts a tick even when the handler is already running and is not called for it.
void Machine::DeliverTick() {
    ++ticksDelivered_;
    if (options_.pacedToRealTime) Pace();
    // The handler runs with interrupts off: a tick that falls due while it
    // runs waits for the next one.
    if (inInterrupt_) return;
    inInterrupt_ = true;
    tickVector_(*this);
    inInterrupt_ = false;
}

void Machine::Pace() {
    const std::uint64_t real = RealNowNs() - realStartNs_;
    // Compared first, since the unsigned difference would wrap when real time leads. At 55 ms
    // simulated and 20 ms real it sleeps 35 ms.
    if (nowNs_ > real) std::this_thread::sleep_for(std::chrono::nanoseconds(nowNs_ - real));
}

void Machine::CatchUpWithRealTime() {
    if (!options_.pacedToRealTime) return;
    const std::uint64_t real = RealNowNs() - realStartNs_;
    if (real > nowNs_) Advance(real - nowNs_);
}

void Machine::AcknowledgeInterrupt() { Out8(kPicCommandPort, kNonSpecificEoi); }

std::uint8_t Machine::In8(std::uint16_t port) {
    BusCycle();
    PortDevice* device = DeviceAt(port);
    return device != nullptr ? device->Read8(port) : 0xFF;
}

std::uint16_t Machine::In16(std::uint16_t port) {
    BusCycle();
    PortDevice* device = DeviceAt(port);
    return device != nullptr ? device->Read16(port) : 0xFFFF;
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
    BusCycle();
    // A write to an unclaimed port is dropped, but its cycle still counts.
    if (PortDevice* device = DeviceAt(port)) device->Write8(port, value);
}

void Machine::Out16(std::uint16_t port, std::uint16_t value) {
    BusCycle();
    if (PortDevice* device = DeviceAt(port)) device->Write16(port, value);
}

}  // namespace sim
