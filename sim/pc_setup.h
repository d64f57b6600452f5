#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide_channel.h"
#include "ide/ide_port_table.h"
#include "sim/channel_spec.h"
#include "sim/atapi_device.h"
#include "sim/flash_chip.h"
#include "sim/ide_channel.h"
#include "sim/jedec_flash_chip.h"
#include "sim/machine.h"
#include "sim/plain_flash.h"
#include "sim/scripted_keyboard.h"
#include "sim/target_drive.h"

namespace sim {

// Makes the chip for a drive once the machine whose time it keeps exists.
using ChipFactory = std::function<std::unique_ptr<FlashChip>(Machine&)>;

// What sits at one IDE position. Start from a factory in sim::device and
// change what the test is about: device::TargetDrive().Revision("74KV").
struct DeviceSpec {
    enum class Kind : std::uint8_t { Absent, AtaDisk, Atapi, Target };

    Kind kind = Kind::Absent;
    std::optional<std::uint8_t> absentReads;  // none: 0x00 beside a present device, else 0xFF
    AtapiProfile atapi;
    FlashModeFaults flash;
    ChipFactory chip;

    DeviceSpec Model(std::string vendor, std::string product) const;
    DeviceSpec Revision(std::string revision) const;
    DeviceSpec DeviceType(std::uint8_t type) const;
    DeviceSpec Byte36(std::uint8_t value) const;
    DeviceSpec InquiryLength(std::uint32_t bytes) const;
    DeviceSpec IgnoringAllocationLength() const;
    // The first afterInquiries INQUIRYs are answered as usual, the later ones with the fault.
    DeviceSpec Inquiry(InquiryFault fault, std::uint32_t afterInquiries = 0) const;
    DeviceSpec SpinDownNs(std::uint64_t ns) const;
    DeviceSpec IgnoringFlashEntry() const;  // every time
    DeviceSpec IgnoringFirstFlashEntries(std::uint32_t count) const;
    DeviceSpec DroppingOutAfter(std::uint32_t addressPhases) const;
    DeviceSpec WithChip(ChipFactory factory) const;
};

namespace device {
// Nothing there; its registers read 0x00 when the other device of the cable
// is present (it answers for the missing one), 0xFF on an empty cable.
DeviceSpec Absent();
DeviceSpec Absent(std::uint8_t reads);
DeviceSpec AtaDisk();
DeviceSpec Atapi(std::uint8_t deviceType, std::string vendor, std::string product, std::string revision);
// The drive model the flasher is for, with model text "ATAPI-CDROM-DRIVE-73KV"
// and revision "73KV"; without a chip given, an erased PlainFlash that
// answers 0xBF, 0xB5.
DeviceSpec TargetDrive();
DeviceSpec TargetDrive(ChipFactory chip);
}  // namespace device

ChipFactory PlainFlashChip(std::uint8_t manufacturerId, std::uint8_t deviceId, PlainFlash::Programming programming,
                           std::vector<std::uint8_t> contents = {});

ChipFactory JedecChip(const ChipTraits& traits, ChipOptions options = {});
// The chip of the demo's drive: an AT49F001NT holding old firmware.
ChipFactory DemoChip();

// The start of the position prompt, the same whatever the run does with the
// chip (flash, read, verify) and however many positions it lists, for keys
// that wait for it.
inline constexpr std::string_view kPositionPrompt = "Please Choice ";

// The simulated PC of a test in one value:
//   sim::PcSetup{}.At(3, sim::device::TargetDrive()).At(0, sim::device::AtaDisk()).KeyAtPrompt('3')
// Positions not given are absent. Channels added after the legacy pair take
// the positions after its four, two each, in the order added: where they are
// added in the order the channel search lists them (PCI functions by
// address, then Plug and Play devices, then the channels named) and all are
// taken, a device's position here is the one the screen lists.
struct PcSetup {
    Machine::Options machine{};
    std::vector<ChannelSpec> channels;  // beyond the legacy pair; the PC may have more than a run lists
    std::vector<PortClaimSpec> claims;
    std::array<DeviceSpec, ide::kMaxPositions> devices{};
    std::vector<ScriptedKey> keys;

    PcSetup& Channel(ChannelSpec channel);
    PcSetup& Claim(PortClaimSpec claim);
    PcSetup& At(ide::IdePosition position, DeviceSpec device);
    PcSetup& Key(ScriptedKey key);
    // The key, once the position prompt has been written after the previous key.
    PcSetup& KeyAtPrompt(int key);
};

// The ordinary world of a run: the target drive with the given chip at
// IDE #2 master, an ATA disk at IDE #1 master, the other positions empty, and
// the user choosing 2 at the prompt.
inline constexpr ide::IdePosition kDefaultDrivePosition = 2;
PcSetup DefaultPcSetup(ChipFactory chip);

std::unique_ptr<ChannelDevice> BuildDevice(const DeviceSpec& device, Machine& machine, bool besidePresentDevice);

}  // namespace sim
