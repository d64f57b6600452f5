/*
 * Plays a packet drive as a phase machine on simulated time. WriteCommand opens a PACKET command,
 * WriteData collects the 12 bytes, and RunPacket picks a handler that sets how long BSY lasts and
 * what data or error waits behind it. Nothing moves by itself: status reads, data words and
 * commands first call CatchUp, which ends a busy phase whose time is up and so opens the packet
 * request, the next data block or the final status.
 */
#include "sim/atapi_device.h"

#include <algorithm>
#include <limits>

namespace sim {

namespace {
// Interrupt reason: bit 0 CoD, bit 1 IO.
constexpr std::uint8_t kReasonCommand = 0x01;
constexpr std::uint8_t kReasonDataIn = 0x02;
constexpr std::uint8_t kReasonStatus = 0x03;

constexpr std::size_t kStandardInquiryBytes = 36;

struct PacketHandler {
    std::uint8_t opcode;
    void (AtapiDevice::*run)();
};

void Place(std::vector<std::uint8_t>& data, std::size_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) data[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}
}  // namespace

// A packet device after power-on: the ATAPI signature 0x14, 0xEB in the
// cylinder registers.
AtapiDevice::AtapiDevice(const Machine& machine, AtapiProfile profile)
    : machine_(machine), profile_(std::move(profile)), registers_{0x00, 0x00, 0x01, 0x01, 0x14, 0xEB, 0xA0, 0x00} {}

void AtapiDevice::WriteRegister(std::uint16_t offset, std::uint8_t value, bool) { registers_[offset] = value; }

bool AtapiDevice::Busy() {
    CatchUp();
    return BusyPhase();
}

void AtapiDevice::WriteCommand(std::uint8_t command) {
    CatchUp();
    if (BusyPhase()) return;  // a device ignores commands while BSY
    if (command != kPacket) {
        Abort();
        return;
    }
    // The limit is taken when the command arrives; a drive sends even blocks.
    byteCountLimit_ = static_cast<std::uint16_t>(
        ((registers_[taskfile::ByteCountHigh] << 8) | registers_[taskfile::ByteCountLow]) & 0xFFFE);
    errorShown_ = false;
    error_ = 0;
    packetBytes_ = 0;
    BusyFor(Phase::CommandBusy, kPacketRequestNs);
}

std::uint8_t AtapiDevice::ReadRegister(std::uint16_t offset) {
    // The phase must be brought up to date before the BSY test, or a host polling the status would
    // read 0x80 for ever.
    CatchUp();
    // While BSY is set every register of the command block reads as status.
    if (offset == taskfile::Status || BusyPhase()) return Status();
    if (offset == taskfile::Error) return error_;
    return registers_[offset];
}

std::uint16_t AtapiDevice::ReadData() {
    CatchUp();
    if (phase_ != Phase::DataIn) return 0x0000;
    // A block of odd length still takes whole words: the last one carries
    // the last byte in its low half.
    const std::uint8_t low = dataIn_[dataSent_];
    const std::uint8_t high = dataSent_ + 1 < blockEnd_ ? dataIn_[dataSent_ + 1] : 0x00;
    // With 5 bytes and a limit of 4 the second block runs from 4 to 5: min stops dataSent_ at 5
    // instead of 6, so the end test below holds.
    dataSent_ = std::min(dataSent_ + 2, blockEnd_);
    if (dataSent_ == blockEnd_) {
        if (dataSent_ < dataIn_.size()) {
            BusyFor(Phase::BlockGap, kBlockGapNs);
        } else {
            Finish(0);
        }
    }
    return static_cast<std::uint16_t>(low | (high << 8));
}

void AtapiDevice::WriteData(std::uint16_t value) {
    CatchUp();
    if (phase_ != Phase::PacketRequest) return;
    // Words arrive low byte first. The sixth fills the packet, and RunPacket then leaves
    // PacketRequest, so no later word is stored past the end.
    packet_[packetBytes_++] = static_cast<std::uint8_t>(value);
    packet_[packetBytes_++] = static_cast<std::uint8_t>(value >> 8);
    if (packetBytes_ == packet_.size()) RunPacket();
}

void AtapiDevice::CatchUp() {
    // Each branch leaves the busy phases, so a call makes at most one step, however much time has
    // passed.
    while (BusyPhase() && machine_.NowNs() >= busyUntilNs_) {
        if (phase_ == Phase::CommandBusy) {
            phase_ = Phase::PacketRequest;
            registers_[taskfile::InterruptReason] = kReasonCommand;
        } else if (phase_ == Phase::Executing && pendingError_ != 0) {
            Finish(pendingError_);
        } else if (dataSent_ < dataIn_.size()) {
            StartBlock();
        } else {
            Finish(0);
        }
    }
}

void AtapiDevice::RunPacket() {
    static constexpr PacketHandler kHandlers[] = {
        {0x12, &AtapiDevice::Inquiry},
        {0x1B, &AtapiDevice::StartStopUnit},
    };
    // Recorded before the opcode is looked up, so refused packets are in the list too.
    packets_.push_back(packet_);
    pendingError_ = 0;
    dataIn_.clear();
    dataSent_ = 0;
    const auto* handler = std::find_if(std::begin(kHandlers), std::end(kHandlers),
                                       [&](const PacketHandler& h) { return h.opcode == packet_[0]; });
    if (handler == std::end(kHandlers)) {
        pendingError_ = kIllegalRequest;
        BusyFor(Phase::Executing, kRejectNs);
        return;
    }
    (this->*handler->run)();
    // A limit written as 0 or 1 is 0 after the mask and would give blocks of no bytes, so a
    // command with data fails instead, after the busy time its handler has set.
    if (!dataIn_.empty() && byteCountLimit_ == 0) {
        dataIn_.clear();
        pendingError_ = kIllegalRequest;
    }
}

void AtapiDevice::Inquiry() {
    // Counts every INQUIRY: with inquiriesBeforeFault 2 the first two are answered and the third
    // and later ones show the fault.
    const InquiryFault fault =
        inquiries_++ >= profile_.inquiriesBeforeFault ? profile_.inquiryFault : InquiryFault::None;
    if (fault == InquiryFault::StaysBusy) {
        // BusyFor adds the present time back, which gives the largest value; adding the maximum
        // itself would wrap round to a moment already past.
        BusyFor(Phase::Executing, std::numeric_limits<std::uint64_t>::max() - machine_.NowNs());
        return;
    }
    BusyFor(Phase::Executing, kInquiryNs);
    if (fault == InquiryFault::EndsWithError) {
        pendingError_ = kHardwareError;
        return;
    }
    dataIn_ = InquiryData();
    // High byte first: 0x00, 0x24 asks for 36 bytes, so 96 are cut to 36. Asking for 0 leaves no
    // data, and the command ends without a block.
    const std::size_t allocation = static_cast<std::size_t>((packet_[3] << 8) | packet_[4]);
    if (!profile_.ignoresAllocationLength) dataIn_.resize(std::min(dataIn_.size(), allocation));
}

void AtapiDevice::StartStopUnit() { BusyFor(Phase::Executing, profile_.spinDownNs); }

void AtapiDevice::StartBlock() {
    // A limit of 10 sends 36 bytes as 10, 10, 10 and 6. The registers that held the host's limit
    // now carry the size of this block.
    const std::size_t bytes = std::min<std::size_t>(dataIn_.size() - dataSent_, byteCountLimit_);
    blockEnd_ = dataSent_ + bytes;
    registers_[taskfile::ByteCountLow] = static_cast<std::uint8_t>(bytes);
    registers_[taskfile::ByteCountHigh] = static_cast<std::uint8_t>(bytes >> 8);
    registers_[taskfile::InterruptReason] = kReasonDataIn;
    phase_ = Phase::DataIn;
}

// The command is over: interrupt reason CoD and IO, no bytes left to move.
void AtapiDevice::Finish(std::uint8_t error) {
    phase_ = Phase::Idle;
    registers_[taskfile::InterruptReason] = kReasonStatus;
    registers_[taskfile::ByteCountLow] = 0;
    registers_[taskfile::ByteCountHigh] = 0;
    error_ = error;
    errorShown_ = error != 0;
}

void AtapiDevice::Abort() {
    phase_ = Phase::Idle;
    error_ = kAbrt;
    errorShown_ = true;
}

void AtapiDevice::BusyFor(Phase phase, std::uint64_t ns) {
    phase_ = phase;
    busyUntilNs_ = machine_.NowNs() + ns;
}

bool AtapiDevice::BusyPhase() const {
    return phase_ == Phase::CommandBusy || phase_ == Phase::Executing || phase_ == Phase::BlockGap;
}

std::uint8_t AtapiDevice::Status() const {
    if (BusyPhase()) return kBsy;
    if (phase_ == Phase::PacketRequest || phase_ == Phase::DataIn) return kDataReady;
    return errorShown_ ? static_cast<std::uint8_t>(kReady | kErr) : kReady;
}

// Standard INQUIRY data: removable medium, response format 1, the identity
// texts, then vendor-specific bytes.
std::vector<std::uint8_t> AtapiDevice::InquiryData() const {
    const std::size_t length = profile_.inquiryLength;
    // At least 37 bytes, so that the fixed fields and byte36 have room even when the profile's
    // length is shorter; the last resize cuts back to it.
    std::vector<std::uint8_t> data(std::max(length, kStandardInquiryBytes + 1), 0x00);
    data[0] = profile_.deviceType & 0x1F;
    data[1] = 0x80;
    data[3] = 0x21;
    // The number of bytes after byte 4: a length of 96 gives 91. The clamp keeps a length under 5
    // from wrapping and one over 260 from passing 255.
    data[4] = static_cast<std::uint8_t>(std::clamp<std::size_t>(length, 5, 260) - 5);
    Place(data, 8, profile_.vendor, 8);
    Place(data, 16, profile_.product, 16);
    Place(data, 32, profile_.revision, 4);
    data[kStandardInquiryBytes] = profile_.byte36;
    for (std::size_t i = kStandardInquiryBytes + 1; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    data.resize(length);
    return data;
}

}  // namespace sim
