#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ide_channel.h"
#include "sim/machine.h"

namespace sim {

enum class InquiryFault : std::uint8_t {
    None,
    EndsWithError,  // the command runs, then reports ERR instead of data
    StaysBusy,      // BSY never clears after the packet
};

// Who an ATAPI device says it is and how long it takes. Texts shorter than
// their field are padded with spaces, as INQUIRY data are; put '\0' in a text
// for a zero byte.
struct AtapiProfile {
    std::uint8_t deviceType = 5;  // peripheral device type: 5 CD/DVD
    std::string vendor;           // bytes 8 to 15
    std::string product;          // bytes 16 to 31
    std::string revision;         // bytes 32 to 35
    std::uint8_t byte36 = 0x00;   // first vendor-specific byte
    std::uint32_t inquiryLength = 96;
    std::uint64_t spinDownNs = 1'500'000'000;  // START STOP UNIT stopping the disc
    InquiryFault inquiryFault = InquiryFault::None;
    std::uint32_t inquiriesBeforeFault = 0;  // answered as usual before the fault shows
    bool ignoresAllocationLength = false;  // sends all inquiryLength bytes whatever the host asked for
};

// An ATAPI device running the PACKET command with PIO data-in as a drive
// does: BSY for a while after the command, DRQ with interrupt reason CoD for
// the 12-byte packet, BSY while the command runs, DRQ with interrupt reason
// IO and the byte count for each block (never more than the byte count limit
// the host wrote before the command), then status 0x50. It knows INQUIRY and
// START STOP UNIT and answers any other packet with ERR. Time is simulated
// and caught up whenever the host touches a register.
class AtapiDevice final : public ChannelDevice {
public:
    static constexpr std::uint8_t kBsy = 0x80;
    static constexpr std::uint8_t kReady = 0x50;     // DRDY, DSC
    static constexpr std::uint8_t kDataReady = 0x58;  // DRDY, DSC, DRQ
    static constexpr std::uint8_t kErr = 0x01;
    static constexpr std::uint8_t kPacket = 0xA0;
    static constexpr std::uint8_t kAbrt = 0x04;
    static constexpr std::uint8_t kIllegalRequest = 0x54;  // sense key 5 with ABRT
    static constexpr std::uint8_t kHardwareError = 0x40;   // sense key 4

    static constexpr std::uint64_t kPacketRequestNs = 50'000;
    static constexpr std::uint64_t kInquiryNs = 300'000;
    static constexpr std::uint64_t kBlockGapNs = 100'000;
    static constexpr std::uint64_t kRejectNs = 100'000;

    AtapiDevice(const Machine& machine, AtapiProfile profile);

    void WriteRegister(std::uint16_t offset, std::uint8_t value, bool selected) override;
    void WriteCommand(std::uint8_t command) override;
    std::uint8_t ReadRegister(std::uint16_t offset) override;
    std::uint16_t ReadData() override;
    void WriteData(std::uint16_t value) override;

    // Whether BSY is set now.
    bool Busy();
    // The register as last written by the host or the device, whatever BSY says.
    std::uint8_t Latched(std::uint16_t offset) const { return registers_[offset]; }
    // Every packet received, in order.
    const std::vector<std::array<std::uint8_t, 12>>& Packets() const { return packets_; }
    const AtapiProfile& Profile() const { return profile_; }
    // The whole INQUIRY data the device holds, before any allocation length.
    std::vector<std::uint8_t> InquiryData() const;

private:
    enum class Phase : std::uint8_t { Idle, CommandBusy, PacketRequest, Executing, DataIn, BlockGap };

    void CatchUp();
    void RunPacket();
    void Inquiry();
    void StartStopUnit();
    void StartBlock();
    void Finish(std::uint8_t error);
    void Abort();
    void BusyFor(Phase phase, std::uint64_t ns);
    std::uint8_t Status() const;
    bool BusyPhase() const;

    const Machine& machine_;
    AtapiProfile profile_;
    std::array<std::uint8_t, 8> registers_;
    std::uint8_t error_ = 0x01;  // diagnostic code "no error" after power-on
    bool errorShown_ = false;
    Phase phase_ = Phase::Idle;
    std::uint64_t busyUntilNs_ = 0;
    std::uint16_t byteCountLimit_ = 0;
    std::array<std::uint8_t, 12> packet_{};
    std::size_t packetBytes_ = 0;
    std::vector<std::array<std::uint8_t, 12>> packets_;
    std::uint8_t pendingError_ = 0;
    std::vector<std::uint8_t> dataIn_;
    std::size_t dataSent_ = 0;
    std::size_t blockEnd_ = 0;
    std::uint32_t inquiries_ = 0;
};

}  // namespace sim
