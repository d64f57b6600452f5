#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ide/drive_info.h"
#include "ide/ide_channel.h"
#include "platform/platform.h"

namespace ide {

inline constexpr std::size_t kDataBufferBytes = 32768;
// Far above any transfer this system asks for (an INQUIRY is at most 255
// bytes): a drive that keeps offering data past it is broken.
inline constexpr std::uint32_t kMaxTransferBytes = 8 * kDataBufferBytes;

// An ATAPI command packet: always twelve bytes on this bus.
using Packet = std::array<std::uint8_t, 12>;

// Status register bits.
inline constexpr std::uint8_t kStatusBsy = 0x80;
inline constexpr std::uint8_t kStatusDrq = 0x08;
inline constexpr std::uint8_t kStatusErr = 0x01;

// One ATAPI drive on an IDE channel, reached through its task-file
// registers: status waits with time-outs, PIO data-in and the PACKET
// command. Everything is polled; the drive's interrupt is never used, and
// nothing here writes the drive/head register (the caller selects the
// device) or resets the drive.
class IdeDevice {
public:
    // Selects IDE #1 slave and takes the data buffer from the heap; when the
    // heap cannot give it, the object exists without one (HasBuffer).
    explicit IdeDevice(platform::Platform& platform);
    ~IdeDevice();
    IdeDevice(const IdeDevice&) = delete;
    IdeDevice& operator=(const IdeDevice&) = delete;

    bool HasBuffer() const { return dataBuffer_ != nullptr; }
    std::uint16_t BasePort() const { return basePort_; }
    // Takes 0x1F0 or 0x170; any other port leaves the channel as it is.
    void SetBasePort(std::uint16_t port);
    // Any channel of the run's list, a legacy one as SetBasePort takes it.
    // One whose interrupt must stay masked
    // is written nIEN in its Device Control register each time, before any
    // command reaches it: a drive reset since the last time clears it.
    void SetChannel(const IdeChannel& channel);

    // Each true once its condition holds; false when it still fails the look
    // made after its limit ran out.
    [[nodiscard]] bool WaitIdle();           // BSY and DRQ clear, 2 ticks
    [[nodiscard]] bool WaitPacketRequest();  // DRQ, or reason "command packet", 2 ticks
    [[nodiscard]] bool WaitDataRequest();    // DRQ, or reason "data to host", 2 ticks
    // BSY clear within 1200 ticks; Esc or a stop request ends it at once
    // with false, and other keys pressed meanwhile are discarded.
    [[nodiscard]] bool WaitNotBusy();
    // ERR clear: one status read.
    [[nodiscard]] bool NoError();
    // A PIO data-in transfer into the buffer; false when the drive reports
    // an error during it, or when it is cut short: by Esc or a stop request,
    // by the packet command's time limit, or once the drive has offered more
    // than kMaxTransferBytes. Blocks past the buffer's end are read and
    // dropped whole; TransferCount says how much the drive offered.
    [[nodiscard]] bool ReadData();

    // The PACKET command with its packet, and the data-in phase when asked.
    [[nodiscard]] bool RunPacketCommand(const Packet& packet, bool dataIn);

    // INQUIRY: true when the drive answered with at least 36 bytes, whose
    // identity then replaces the one kept.
    [[nodiscard]] bool Inquiry();
    [[nodiscard]] bool ParseInquiry();
    // Copies the identity of the last successful Inquiry.
    void GetDriveInfo(DriveInfo& info) const;
    // START STOP UNIT: stops the disc and waits until it has stopped.
    bool StopUnit();

    // True when the last packet command ended because the user pressed Esc
    // or asked the process to stop, not because of the drive.
    bool UserAborted() const { return userAborted_; }

    std::uint32_t TransferCount() const { return transferCount_; }
    std::span<const std::uint8_t> DataBuffer() const {
        return {dataBuffer_, dataBuffer_ != nullptr ? kDataBufferBytes : 0};
    }

private:
    std::uint8_t In(std::uint16_t offset) { return platform_.ports.In8(basePort_ + offset); }
    void Out(std::uint16_t offset, std::uint8_t value) { platform_.ports.Out8(basePort_ + offset, value); }
    std::uint8_t Status();
    // DRQ with BSY clear, or else the interrupt reason given.
    bool DataRequested(std::uint8_t interruptReason);
    // A pending Esc or stop request; other keys are read and discarded.
    bool UserAborts();

    platform::Platform& platform_;
    std::uint16_t basePort_;
    std::uint8_t* dataBuffer_ = nullptr;
    DriveInfo driveInfo_{};
    std::uint32_t transferCount_ = 0;
    bool userAborted_ = false;
};

}  // namespace ide
