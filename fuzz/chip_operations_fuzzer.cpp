// The flash chip operations through the drive's flash mode, against a drive
// whose every register read (FlashReady or not, status bytes, data bytes,
// chip codes, read-back values) comes from the fuzzer's bytes: chip
// identification, chip erase, the programming of one chunk and its
// verification, for any row of the chip table. Besides the sanitizers: each
// operation ends within its time limits and touches only its channel and
// port 0x61; an identification that succeeds read the codes of the row it
// names; a verification that succeeds read the chunk's bytes; a program
// that succeeds summed the chunk's bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "flash/chip_erase.h"
#include "flash/chip_identification.h"
#include "flash/chunk_programming.h"
#include "flash/flash_access.h"
#include "flash/flash_chip_table.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzzed_task_file.h"
#include "fuzz/port_bounds.h"
#include "fuzz/spin_skip.h"
#include "sim/machine.h"
#include "sim/screen_model.h"
#include "timing/tick_countdown.h"

namespace {

constexpr std::uint64_t kSecondNs = 1'000'000'000;
// An address phase waits at most two ticks; the bounds allow three for each
// one an operation makes, and the toggle-bit limits with two more passes.
constexpr std::uint64_t kPhaseNs = 165'000'000;
constexpr std::uint64_t kIdentifyBoundNs = 8 * kPhaseNs;
constexpr std::uint64_t kEraseBoundNs = 6 * kPhaseNs + 66 * kSecondNs + 4 * kPhaseNs + 2 * kSecondNs;
constexpr std::uint64_t kProgramBoundNs = 128 * (4 * kPhaseNs + 110'000'000 + 4 * kPhaseNs) + 2 * kPhaseNs;
constexpr std::uint64_t kVerifyBoundNs = 128 * kPhaseNs;
constexpr std::array<std::uint16_t, 2> kBases = {0x1F0, 0x170};
constexpr std::uint16_t kDataRegister = 3;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "\n=== chip operations: %s\n", what);
    std::abort();
}

// The values the data register gave, last kKept of them.
class DataReads final : public platform::PortIo {
public:
    static constexpr std::size_t kKept = 128;

    DataReads(platform::PortIo& inner, std::uint16_t base) : inner_(inner), dataPort_(base + kDataRegister) {}

    void Clear() { count_ = 0; }
    std::size_t Count() const { return count_; }
    // The k-th of the last n reads, oldest first.
    std::uint8_t Last(std::size_t n, std::size_t k) const { return kept_[(count_ - n + k) % kKept]; }

    std::uint8_t In8(std::uint16_t port) override {
        const std::uint8_t value = inner_.In8(port);
        if (port == dataPort_) kept_[count_++ % kKept] = value;
        return value;
    }
    std::uint16_t In16(std::uint16_t port) override { return inner_.In16(port); }
    void Out8(std::uint16_t port, std::uint8_t value) override { inner_.Out8(port, value); }
    void Out16(std::uint16_t port, std::uint16_t value) override { inner_.Out16(port, value); }

private:
    platform::PortIo& inner_;
    std::uint16_t dataPort_;
    std::array<std::uint8_t, kKept> kept_{};
    std::size_t count_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input({data, size});
    const flash::FlashChipEntry& chip = flash::FlashChipTable[input.Pick(flash::FlashChipTable.size())];
    const std::uint8_t chipMode = static_cast<std::uint8_t>(input.Pick(3));  // 2: a mode no row has
    const std::uint16_t base = kBases[input.Pick(kBases.size())];
    const std::uint32_t address = input.Word() & 0xFF80u;
    std::array<std::uint8_t, flash::kChunkBytes> source{};
    std::uint32_t state = input.Byte() + 1u;
    for (std::uint8_t& byte : source) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }

    sim::Machine machine;
    fuzz::FuzzedTaskFile drive(input);
    machine.Claim(base, 8, drive);
    fuzz::SpinSkip skip(machine, machine);
    fuzz::PortBounds bounds(skip, machine, base, true);
    DataReads reads(bounds, base);
    sim::ScreenModel screen;
    timing::TickCountdown = 0;
    timing::InstallTickHook(machine);
    flash::FlashAccess access(reads, machine, base, 0x80);

    bounds.Allow("identification", kIdentifyBoundNs);
    reads.Clear();
    std::uint8_t chipIndex = 0;
    std::uint8_t identifiedMode = 0;
    if (flash::IdentifyFlashChip(access, screen, chipIndex, identifiedMode)) {
        if (chipIndex >= flash::kSupportedChips || reads.Count() != 2) Broken("identified without two codes");
        const flash::FlashChipEntry& row = flash::FlashChipTable[chipIndex];
        if (row.manufacturerId != reads.Last(2, 0) || row.deviceId != reads.Last(2, 1)) {
            Broken("identified as a row whose codes were not read");
        }
        if (identifiedMode != row.mode) Broken("identified with another row's mode");
    }
    bounds.Ended();

    bounds.Allow("erase", kEraseBoundNs);
    [[maybe_unused]] const bool erased = flash::EraseChip(access, chip, chipMode);
    bounds.Ended();

    bounds.Allow("program", kProgramBoundNs);
    std::uint16_t chunkSum = 0;
    if (flash::ProgramChunk(access, chip, chipMode, flash::Chunk(source), address, chunkSum) &&
        chunkSum != (std::accumulate(source.begin(), source.end(), 0u) & 0xFFFF)) {
        Broken("a program that succeeded with another sum");
    }
    bounds.Ended();

    bounds.Allow("verify", kVerifyBoundNs);
    reads.Clear();
    if (flash::VerifyChunk(access, flash::Chunk(source), address)) {
        if (reads.Count() != flash::kChunkBytes) Broken("verified without reading every byte");
        for (std::size_t k = 0; k < flash::kChunkBytes; ++k) {
            if (reads.Last(flash::kChunkBytes, k) != source[k]) Broken("verified a byte that reads otherwise");
        }
    }
    bounds.Ended();

    timing::RemoveTickHook(machine);
    return 0;
}
