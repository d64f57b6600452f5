#include "stick/menu/disc_check.h"

#include "ide/ide_channel.h"
#include "ide/ide_device.h"
#include "ide/ide_port_table.h"
#include "timing/tick_countdown.h"

namespace menu {

namespace {

constexpr ide::Packet kTestUnitReady = {0x00};
constexpr ide::Packet kRequestSense = {0x03, 0x00, 0x00, 0x00, 18, 0x00};
constexpr std::uint8_t kCdRomDevice = 0x05;  // INQUIRY's peripheral device type
constexpr std::uint8_t kNotReady = 0x02;     // sense key
constexpr std::uint8_t kUnitAttention = 0x06;
constexpr std::uint8_t kMediumNotPresent = 0x3A;  // additional sense code
constexpr std::uint8_t kBecomingReady = 0x04;
constexpr std::size_t kSenseKeyAt = 2;
constexpr std::size_t kSenseCodeAt = 12;
// A disc just put in or taken out answers UNIT ATTENTION first.
constexpr int kTries = 3;

enum class Medium { In, Out, Unknown };

Medium MediumOf(ide::IdeDevice& drive) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (drive.RunPacketCommand(kTestUnitReady, false)) return Medium::In;
        if (!drive.RunPacketCommand(kRequestSense, true) || drive.TransferCount() <= kSenseCodeAt) continue;
        const std::uint8_t key = drive.DataBuffer()[kSenseKeyAt] & 0x0F;
        const std::uint8_t code = drive.DataBuffer()[kSenseCodeAt];
        if (key == kNotReady && code == kMediumNotPresent) return Medium::Out;
        if (key == kNotReady && code == kBecomingReady) return Medium::In;
        if (key != kUnitAttention) break;
    }
    return Medium::Unknown;
}

}  // namespace

std::optional<bool> DiscInADrive(platform::Platform& pc) {
    ide::IdeDevice drive(pc);
    if (!drive.HasBuffer()) return std::nullopt;
    const bool hooked = timing::InstallTickHook(pc.timer);
    std::optional<bool> disc;
    // The legacy pair's positions, as the boot CD's drive is on one of them.
    const ide::ChannelList legacy;
    for (ide::IdePosition position = 0; position < legacy.PositionCount(); ++position) {
        const ide::IdeChannel& channel = legacy.OfPosition(position);
        pc.ports.Out8(channel.commandBase + ide::reg::DriveHead, ide::DriveSelectOf(position));
        drive.SetChannel(channel);
        if (!drive.Inquiry() || (drive.DataBuffer()[0] & 0x1F) != kCdRomDevice) continue;
        const Medium medium = MediumOf(drive);
        if (medium == Medium::In) {
            disc = true;
            break;
        }
        if (medium == Medium::Out) disc = false;
    }
    if (hooked) timing::RemoveTickHook(pc.timer);
    return disc;
}

}  // namespace menu
