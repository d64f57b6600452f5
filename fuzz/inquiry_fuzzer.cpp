// The drive object's INQUIRY and START STOP UNIT against a device that
// answers every register read from the fuzzer's bytes: status values and
// their timing, interrupt reasons, byte counts, block lengths and data words
// of any kind. Besides the sanitizers: each command ends within its time
// limits, touches only its channel, and a successful INQUIRY leaves an
// identity of whole, terminated texts from at least 36 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzzed_keyboard.h"
#include "fuzz/fuzzed_task_file.h"
#include "fuzz/port_bounds.h"
#include "fuzz/spin_skip.h"
#include "fuzz/timed_stop_process.h"
#include "ide/ide_device.h"
#include "ide/ide_port_table.h"
#include "sim/machine.h"
#include "sim/screen_model.h"
#include "sim/sim_file_store.h"
#include "sim/sim_heap.h"
#include "timing/tick_countdown.h"

namespace {

constexpr std::uint64_t kSecondNs = 1'000'000'000;
// Two handshakes of two ticks, the command's 1200 ticks (66 s) and the
// data phase's 66 s with its last handshake, with room to spare.
constexpr std::uint64_t kInquiryBoundNs = 140 * kSecondNs;
constexpr std::uint64_t kStopUnitBoundNs = 70 * kSecondNs;
constexpr std::uint16_t kBase = 0x1F0;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "\n=== INQUIRY: %s\n", what);
    std::abort();
}

void ExpectWholeIdentity(const ide::IdeDevice& device) {
    ide::DriveInfo info;
    device.GetDriveInfo(info);
    if (device.TransferCount() < 36) Broken("success with fewer than 36 bytes");
    if (info.deviceType > 0x1F) Broken("a device type of more than five bits");
    if (std::memchr(info.model, 0, sizeof info.model) == nullptr) Broken("a model text without its end");
    if (std::memchr(info.firmwareVersion, 0, sizeof info.firmwareVersion) == nullptr) {
        Broken("a firmware version without its end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input({data, size});
    const std::uint8_t escAt = input.Byte();   // 0: no key; else Esc after this many ms
    const std::uint8_t stopAt = input.Byte();  // 0: no stop request; else after this many 10 ms

    sim::Machine machine;
    fuzz::FuzzedTaskFile device(input);
    machine.Claim(kBase, 8, device);
    sim::ScreenModel screen;
    std::vector<fuzz::FuzzKey> keys;
    if (escAt != 0) keys.push_back({platform::kKeyEsc, escAt * 1'000'000ull, false});
    fuzz::FuzzedKeyboard keyboard(machine, screen, keys, ide::kPositionCount);
    fuzz::TimedStopProcess process(machine, stopAt * 10'000'000ull);
    sim::SimHeap heap;
    fuzz::SpinSkip skip(machine, machine);
    fuzz::PortBounds bounds(skip, machine, kBase, false);
    sim::SimFileStore files;
    platform::Platform platform{bounds, screen, keyboard, machine, machine, process, heap, files};

    timing::TickCountdown = 0;
    {
        bounds.Allow("drive object", 1'000'000);
        ide::IdeDevice drive(platform);
        bounds.Allow("INQUIRY", kInquiryBoundNs);
        const bool identified = drive.Inquiry();
        bounds.Ended();
        if (identified) ExpectWholeIdentity(drive);
        bounds.Allow("START STOP UNIT", kStopUnitBoundNs);
        drive.StopUnit();
        bounds.Ended();
    }
    if (machine.ReadTickVector() != &sim::Machine::BiosTickHandler) Broken("the tick vector is not restored");
    if (heap.LiveBlocks() != 0) Broken("the drive object left heap blocks");
    return 0;
}
