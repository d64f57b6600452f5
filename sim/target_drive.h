#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/atapi_device.h"
#include "sim/flash_chip.h"
#include "sim/flash_mode_decoder.h"
#include "sim/ide_channel.h"
#include "sim/machine.h"

namespace sim {

struct FlashModeFaults {
    // The first this many entry commands are aborted, as by a drive without
    // the vendor flash mode, or one not ready for it yet.
    std::uint32_t ignoredEntries = 0;
    // Leaves flash mode on its own once this many address phases have been
    // answered, so the next one never sees FlashReady.
    std::optional<std::uint32_t> dropsOutAfter;
};

// The drive model the flasher is for: an ATAPI CD-ROM drive with the vendor
// flash mode. Sector number 0x2A then command 0x80 enters it; sector count
// 0x08 then command 0x81 leaves it. In flash mode the task file reaches the
// flash chip on the drive's board through the FlashModeDecoder, and status
// reads FlashReady (0x70). Only the drive the drive/head register selects
// decodes flash-mode writes; both devices of the cable still latch them.
class TargetDrive final : public ChannelDevice {
public:
    static constexpr std::uint8_t kEnterFlashMode = 0x80;
    static constexpr std::uint8_t kLeaveFlashMode = 0x81;
    static constexpr std::uint8_t kFlashReady = 0x70;
    static constexpr std::uint64_t kEntryNs = 100'000;  // busy after the entry before it shows FlashReady

    TargetDrive(const Machine& machine, AtapiProfile profile, FlashModeFaults faults, std::unique_ptr<FlashChip> chip);

    void WriteRegister(std::uint16_t offset, std::uint8_t value, bool selected) override;
    void WriteCommand(std::uint8_t command) override;
    std::uint8_t ReadRegister(std::uint16_t offset) override;
    std::uint16_t ReadData() override;
    void WriteData(std::uint16_t value) override;

    bool InFlashMode() const { return flashMode_; }
    // Commands 0x80 and 0x81 received, whatever came of them.
    int EntryCommands() const { return entryCommands_; }
    int LeaveCommands() const { return leaveCommands_; }
    // Every out-of-sequence access in flash mode, described; empty after a
    // correct host.
    const std::vector<std::string>& ProtocolFaults() const { return protocolFaults_; }
    std::uint32_t AddressPhases() const { return decoder_.AddressPhases(); }
    FlashChip& Chip() { return *chip_; }
    AtapiDevice& Atapi() { return atapi_; }

private:
    void Enter();
    void DropOutIfDue();

    const Machine& machine_;
    AtapiDevice atapi_;
    FlashModeFaults faults_;
    std::unique_ptr<FlashChip> chip_;
    std::vector<std::string> protocolFaults_;
    FlashModeDecoder decoder_;
    bool flashMode_ = false;
    std::uint64_t readyAtNs_ = 0;
    int entryCommands_ = 0;
    int leaveCommands_ = 0;
};

}  // namespace sim
