#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace menu {

// The menu's keys: a letter or digit in capitals as typed, and these.
inline constexpr int kKeyEnter = '\r';
inline constexpr int kKeyEsc = 27;
// Any key that sends an escape sequence (arrows, F keys, Alt and a key), a
// sequence cut short, and every control byte but Enter: a key that does
// nothing at any of the menu's screens.
inline constexpr int kKeyOther = 0x100;

// Bytes from the terminal into keys. A terminal sends a key's escape
// sequence in one go, but a loaded PC or a slow serial line may space its
// bytes out: ESC alone is Esc once kEscWaitUs pass without a byte, and a
// '[' or 'O' up to kSequenceWaitUs after an ESC still begins a sequence,
// whose bytes are swallowed up to its final one, or up to an ESC, which
// begins the next. So no part of a sequence ever becomes a letter of its
// own (a Down arrow's B would reboot).
class KeyDecoder {
public:
    static constexpr std::uint64_t kEscWaitUs = 100'000;
    static constexpr std::uint64_t kSequenceWaitUs = 1'000'000;
    // Longer than any key's sequence, so a stray one cannot swallow keys.
    static constexpr int kMaxSequenceBytes = 16;

    // A byte as it came: the keys it completes go to the queue.
    void Feed(std::uint8_t byte, std::uint64_t nowUs);
    // What time alone completes: a lone ESC becomes Esc, a sequence cut
    // short a key that does nothing.
    void Expire(std::uint64_t nowUs);
    // When Expire next has something to do; none while no byte is pending.
    std::optional<std::uint64_t> DeadlineUs() const;
    // The oldest key completed and not yet taken.
    std::optional<int> Take();
    // Forgets every byte and key not yet taken: input was flushed.
    void Reset();

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,       // ESC read, Esc or a sequence to come
        AfterEsc,     // ESC given as Esc: '[' or 'O' soon still begins a sequence
        Csi,          // ESC [ and parameters, until a final byte
        ConsoleF,     // ESC [ [: the Linux console's F1 to F5, one byte to come
        SingleShift,  // ESC O: one byte to come
    };
    void Enter(State state, std::uint64_t untilUs);
    void Give(int key);
    void BeginSequence(std::uint8_t introducer, std::uint64_t nowUs);

    State state_ = State::Ground;
    std::uint64_t deadlineUs_ = 0;
    std::uint64_t escUs_ = 0;  // when the last ESC came
    int sequenceBytes_ = 0;
    // A byte completes at most two keys (a lone ESC expiring, then itself).
    std::array<int, 4> queue_{};
    std::size_t queued_ = 0;
};

}  // namespace menu
