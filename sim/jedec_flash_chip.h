#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/chip_traits.h"
#include "sim/flash_chip.h"
#include "sim/machine.h"

namespace sim {

inline constexpr std::uint32_t kChipBytes = 0x20000;
// What the drive's flash mode reaches of it: the low half.
inline constexpr std::uint32_t kFlashWindowBytes = 0x10000;
inline constexpr std::uint32_t kPageBytes = 128;

// Given: the bytes of ChipOptions::given from address 0, erased beyond them.
enum class InitialContents : std::uint8_t { Erased, OldFirmware, Given };
// The "old firmware" a chip can start with: deterministic, and never 0xFF;
// above the flash window, a repeated text.
std::uint8_t OldFirmwareByte(std::uint32_t address);

// A weak cell: the lowest bit that an operation should change at that byte
// keeps its old value. A byte that already holds what is written shows
// nothing, as on the real part.
enum class ProgramFault : std::uint8_t {
    LeavesBitUnchanged,
    // Byte-program chips: the program never ends and DQ5 rises. Page-write
    // chips have no DQ5 and leave the bit instead.
    RaisesDq5,
};
struct WeakByte {
    std::uint32_t address;
    unsigned failingAttempts;  // the attempts after these succeed
    ProgramFault fault = ProgramFault::LeavesBitUnchanged;
};
enum class EraseFault : std::uint8_t { None, ToggleNeverStops, Dq5Rises };

struct ChipOptions {
    InitialContents contents = InitialContents::Erased;
    std::vector<WeakByte> weakBytes{};
    EraseFault eraseFault = EraseFault::None;
    std::uint64_t eraseDq5AfterNs = 0;  // with EraseFault::Dq5Rises
    std::vector<std::uint8_t> given{};  // with InitialContents::Given, at most kChipBytes
    // Cells read through a bad contact: every second read of one gives its
    // bit 0 flipped.
    std::vector<std::uint32_t> unstableBytes{};
};

enum class ChipState : std::uint8_t {
    ReadArray,
    Identify,       // address 0 reads the manufacturer code, address 1 the device code
    CommandCycles,  // part of the way through an unlock or command sequence
    ProgramArmed,   // the next write is the byte to program, or a page's first byte
    PageLoad,
    Programming,
    Erasing,
    PageWriting,
    TimedOut,  // DQ5 up: stuck until a reset command
};

enum class IgnoredWhy : std::uint8_t {
    NoCommand,       // starts no sequence (the data protection of page-write chips)
    Misaddressed,    // the cycle's data fits a sequence, its address does not
    BrokenSequence,  // wrong data part of the way through a sequence
    Busy,            // an operation runs
    OutsidePage,     // a page byte for another page than the first byte's
};

// A write the chip dropped. Not always a host error: it is what a host
// sequence that the chip did not expect leaves behind.
struct IgnoredWrite {
    std::uint64_t atNs;
    std::uint32_t address;
    std::uint8_t data;
    ChipState state;
    IgnoredWhy why;
};

struct OperationCounts {
    unsigned bytePrograms = 0;
    unsigned chipErases = 0;
    unsigned pageWrites = 0;
};

struct CommandCycle {
    std::uint16_t address;
    std::uint8_t data;
    friend bool operator==(const CommandCycle&, const CommandCycle&) = default;
};

// A JEDEC flash chip of 128 KiB with the software command set: unlock
// cycles, identification, chip erase, byte program or protected page write.
// Operations run on the machine's time, evaluated on each cycle: while one
// runs, every read returns the status (DQ7 the complement of the data, DQ6
// toggling on every read, DQ5 the time-limit flag).
class JedecFlashChip final : public FlashChip {
public:
    JedecFlashChip(const ChipTraits& traits, const Machine& machine, ChipOptions options = {});

    std::uint8_t ReadCycle(std::uint32_t address) override;
    void WriteCycle(std::uint32_t address, std::uint8_t data) override;

    // These bring the chip's timers up to the machine's time first.
    ChipState State();
    const std::array<std::uint8_t, kChipBytes>& Contents();

    const ChipTraits& Traits() const { return traits_; }
    const OperationCounts& Counts() const { return counts_; }
    const std::vector<IgnoredWrite>& IgnoredWrites() const { return ignored_; }

private:
    static constexpr std::uint64_t kNever = ~std::uint64_t{0};
    static constexpr std::uint8_t kDq7 = 0x80;

    enum class Phase : std::uint8_t { Commands, ProgramArmed, PageLoad, Busy };
    enum class Operation : std::uint8_t { ByteProgram, ChipErase, PageWrite };
    struct Running {
        Operation operation;
        std::uint64_t endNs;
        std::uint64_t dq5AtNs;
        std::uint8_t dq7;
        std::uint32_t address;
        std::uint8_t value;
    };

    std::uint64_t Settle();
    ChipState StateAt(std::uint64_t nowNs) const;
    void Ignore(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data, IgnoredWhy why);
    void CommandWrite(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data);
    void BusyWrite(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data);
    std::uint8_t StatusRead(std::uint64_t nowNs);
    void Begin(const Running& running);
    void Finish();
    void StartByteProgram(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data);
    void StartChipErase(std::uint64_t nowNs);
    // The weak byte at address whose attempt this is and fails, or nullptr.
    const WeakByte* WeakAttemptFails(std::uint32_t address);
    std::uint8_t WrittenValue(std::uint32_t address, std::uint8_t intended, bool weakFails) const;

    // Page-write chips.
    void StartPageLoad(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data);
    void LoadPageByte(std::uint64_t nowNs, std::uint32_t address, std::uint8_t data);
    void StartPageWrite(std::uint64_t startNs);

    ChipTraits traits_;
    const Machine& machine_;
    ChipOptions options_;
    std::array<std::uint8_t, kChipBytes> array_;
    Phase phase_ = Phase::Commands;
    bool identify_ = false;
    std::array<CommandCycle, 6> pending_{};
    std::size_t pendingCount_ = 0;
    Running running_{};
    std::uint8_t toggle_ = 0;
    std::vector<unsigned> weakAttempts_;  // one count per weak byte
    unsigned unstableReads_ = 0;
    std::uint32_t pageBase_ = 0;
    std::array<std::uint8_t, kPageBytes> page_{};
    std::bitset<kPageBytes> pageLoaded_;
    std::uint8_t lastLoaded_ = 0;
    std::uint64_t lastLoadNs_ = 0;
    OperationCounts counts_;
    std::vector<IgnoredWrite> ignored_;
};

std::unique_ptr<JedecFlashChip> MakeChip(const ChipTraits& traits, const Machine& machine, ChipOptions options = {});
// nullptr for a name that is not in kSimChips.
std::unique_ptr<JedecFlashChip> MakeChip(std::string_view name, const Machine& machine, ChipOptions options = {});

}  // namespace sim
