#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ide/ide_channel.h"
#include "platform/port_io.h"
#include "platform/timer_interrupt.h"
#include "sim/machine.h"
#include "sim/screen_model.h"

namespace fuzz {

class FuzzedKeyboard;
class TimedStopProcess;

// Watches one whole run of the program from the outside and aborts the
// process, for the fuzzer to report, at the first broken promise:
// - every port access is to the command block of one of the PC's channels,
//   to port 0x61, or a write of nIEN to the control port of a channel that
//   wants its interrupt masked; and the run ends within its simulated time;
// - on such a channel, no command is written before nIEN;
// - a vendor flash-mode command (0x80 or 0x81) goes only to the position the
//   user chose, and only after the choice;
// - a chip is erased or written only on the chosen drive, after the
//   program reported its model and version checks passed, sent it the entry
//   and saw FlashReady;
// - the run ends with an exit status listed for the program, its message on
//   the screen; every drive sent the entry was sent the leave after it; the
//   tick vector is back; after a failure or a pass no heap block is left.
// It sits between the program and the bus, so it sees what the program
// sees.
class RunMonitor final : public platform::PortIo {
public:
    explicit RunMonitor(std::uint64_t maxNs) : maxNs_(maxNs) {}

    void Bind(platform::PortIo& inner, sim::Machine& machine, const sim::ScreenModel& screen,
              const FuzzedKeyboard& keyboard, const TimedStopProcess& process, const ide::ChannelList& channels);

    std::uint8_t In8(std::uint16_t port) override;
    std::uint16_t In16(std::uint16_t port) override;
    void Out8(std::uint16_t port, std::uint8_t value) override;
    void Out16(std::uint16_t port, std::uint16_t value) override;

    // A chip is about to take a program or erase command.
    void ChipAltering(int position);

    // The process ends from inside with this status: what the real process
    // leaves behind is what there is now.
    void Exiting(std::size_t liveHeapBlocks);
    // The run has ended with this status; exitedFromInside when through the
    // process's Exit.
    void Finish(int status, bool exitedFromInside, std::size_t liveHeapBlocks);

private:
    struct Channel {
        int unit = 0;  // the master after power-on
        bool masked = false;  // nIEN written
    };

    void Access(std::uint16_t port);
    // The channel whose command block holds the port, or -1.
    int ChannelOf(std::uint16_t port) const;
    // The channel whose control port it is, or -1.
    int ControlOf(std::uint16_t port) const;
    int PositionOn(int channel) const { return channel * 2 + channels_[channel].unit; }
    bool ChecksReported() const;
    void ExpectMessageFor(int status, bool exitedFromInside) const;
    void ExpectPutBack(int status, std::size_t liveHeapBlocks) const;
    [[noreturn]] void Violation(const std::string& what) const;

    std::uint64_t maxNs_;
    platform::PortIo* inner_ = nullptr;
    sim::Machine* machine_ = nullptr;
    const sim::ScreenModel* screen_ = nullptr;
    const FuzzedKeyboard* keyboard_ = nullptr;
    const TimedStopProcess* process_ = nullptr;
    std::uint64_t accesses_ = 0;
    const ide::ChannelList* list_ = nullptr;
    std::array<Channel, ide::kMaxChannels> channels_{};
    // Per position: sent the entry and not the leave since; FlashReady seen
    // after the last entry.
    std::array<bool, ide::kMaxPositions> inFlashMode_{};
    std::array<bool, ide::kMaxPositions> readySinceEntry_{};
    bool altered_ = false;
    bool exited_ = false;
};

}  // namespace fuzz
