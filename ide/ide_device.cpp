#include "ide/ide_device.h"

#include <cstring>

#include "ide/ide_port_table.h"
#include "timing/tick_countdown.h"

namespace ide {

namespace {

constexpr std::uint16_t kHandshakeLimitTicks = 2;
constexpr std::uint16_t kCommandLimitTicks = 1200;
// The same limit on the clock, for the data-in phase, whose word-by-word
// waits keep restarting the tick countdown.
constexpr std::uint64_t kCommandLimitMicros = 66'000'000;

constexpr std::uint8_t kCommandPacket = 0xA0;
constexpr std::uint8_t kSelectSlaveOfPrimary = 0xB0;
// The drive may send at most 0x0C00 bytes per data block.
constexpr std::uint8_t kByteCountLimitLow = 0x00;
constexpr std::uint8_t kByteCountLimitHigh = 0x0C;

// Interrupt reason (sector count read), low two bits: CoD and IO.
constexpr std::uint8_t kReasonMask = 0x03;
constexpr std::uint8_t kReasonCommandPacket = 0x01;
constexpr std::uint8_t kReasonDataToHost = 0x02;

}  // namespace

IdeDevice::IdeDevice(platform::Platform& platform) : platform_(platform), basePort_(kPrimaryBase) {
    Out(reg::DriveHead, kSelectSlaveOfPrimary);
    timing::InstallTickHook(platform_.timer);
    dataBuffer_ = static_cast<std::uint8_t*>(platform_.heap.Allocate(kDataBufferBytes));
    if (dataBuffer_ != nullptr) std::memset(dataBuffer_, 0, kDataBufferBytes);
}

IdeDevice::~IdeDevice() {
    timing::RemoveTickHook(platform_.timer);
    platform_.heap.Release(dataBuffer_);
}

void IdeDevice::SetBasePort(std::uint16_t port) {
    if (port == kPrimaryBase || port == kSecondaryBase) basePort_ = port;
}

void IdeDevice::SetChannel(const IdeChannel& channel) {
    if (channel.kind == ChannelKind::Legacy) {
        SetBasePort(channel.commandBase);
    } else {
        basePort_ = channel.commandBase;
    }
    if (channel.setNien) platform_.ports.Out8(channel.controlPort, kDeviceControlNien);
}

std::uint8_t IdeDevice::Status() { return In(reg::Status); }

bool IdeDevice::DataRequested(std::uint8_t interruptReason) {
    // The reason register is read only when the status alone does not tell.
    return (Status() & (kStatusBsy | kStatusDrq)) == kStatusDrq ||
           (In(reg::SectorCount) & kReasonMask) == interruptReason;
}

bool IdeDevice::WaitIdle() {
    return timing::WaitTicks(kHandshakeLimitTicks, [&] { return (Status() & (kStatusBsy | kStatusDrq)) == 0; });
}

bool IdeDevice::WaitPacketRequest() {
    return timing::WaitTicks(kHandshakeLimitTicks, [&] { return DataRequested(kReasonCommandPacket); });
}

bool IdeDevice::WaitDataRequest() {
    return timing::WaitTicks(kHandshakeLimitTicks, [&] { return DataRequested(kReasonDataToHost); });
}

bool IdeDevice::UserAborts() {
    userAborted_ = platform_.process.StopRequested() ||
                   (platform_.keyboard.KeyWaiting() && platform_.keyboard.ReadKey() == platform::kKeyEsc);
    return userAborted_;
}

bool IdeDevice::WaitNotBusy() {
    userAborted_ = false;
    const bool ready =
        timing::WaitTicks(kCommandLimitTicks, [&] { return (Status() & kStatusBsy) == 0 || UserAborts(); });
    return ready && !userAborted_;
}

bool IdeDevice::NoError() { return (Status() & kStatusErr) == 0; }

bool IdeDevice::ReadData() {
    std::size_t stored = 0;
    transferCount_ = 0;
    const std::uint64_t deadline = platform_.clock.NowMicros() + kCommandLimitMicros;
    for (;;) {
        const std::uint16_t high = In(reg::CylinderHigh);
        const auto byteCount = static_cast<std::uint16_t>(high << 8 | In(reg::CylinderLow));
        if (byteCount == 0) return true;
        if (byteCount > kMaxTransferBytes - transferCount_) return false;
        transferCount_ += byteCount;
        // A block is kept only whole; the first one past the buffer's end and
        // every later one are read and dropped.
        const bool keep = transferCount_ <= kDataBufferBytes && dataBuffer_ != nullptr;
        // The odd last byte of a block is not read, except in a block of one
        // byte: its word is read, so that the transfer moves on.
        const unsigned words = byteCount == 1 ? 1 : byteCount / 2;
        for (unsigned word = 0; word < words; ++word) {
            const std::uint16_t value = platform_.ports.In16(basePort_ + reg::Data);
            if (keep) {
                dataBuffer_[stored++] = static_cast<std::uint8_t>(value);
                if (byteCount > 1) dataBuffer_[stored++] = static_cast<std::uint8_t>(value >> 8);
            }
            if (!WaitDataRequest()) {
                if (transferCount_ > kDataBufferBytes) transferCount_ = kDataBufferBytes;
                return true;
            }
            if (!NoError()) return false;
            if (UserAborts() || platform_.clock.NowMicros() >= deadline) return false;
        }
    }
}

bool IdeDevice::RunPacketCommand(const Packet& packet, bool dataIn) {
    userAborted_ = false;
    if (!WaitIdle()) return false;
    Out(reg::Features, 0x00);  // no DMA, no overlap
    Out(reg::CylinderLow, kByteCountLimitLow);
    Out(reg::CylinderHigh, kByteCountLimitHigh);
    Out(reg::Command, kCommandPacket);
    if (!WaitPacketRequest()) return false;
    for (std::size_t k = 0; k < packet.size(); k += 2) {
        platform_.ports.Out16(basePort_ + reg::Data, static_cast<std::uint16_t>(packet[k] | packet[k + 1] << 8));
    }
    if (!WaitNotBusy() || !NoError()) return false;
    return !dataIn || ReadData();
}

}  // namespace ide
