#include "sim/pc_setup.h"

#include <limits>

#include "sim/absent_device.h"
#include "sim/ata_disk.h"
#include "sim/changed_copy.h"

namespace sim {

namespace {
constexpr std::uint8_t kEmptyCable = 0xFF;
constexpr std::uint8_t kAnsweredByOther = 0x00;
constexpr ide::IdePosition kDefaultDiskPosition = 0;
}  // namespace

DeviceSpec DeviceSpec::Model(std::string vendor, std::string product) const {
    return Changed(*this, [&](DeviceSpec& s) {
        s.atapi.vendor = std::move(vendor);
        s.atapi.product = std::move(product);
    });
}
DeviceSpec DeviceSpec::Revision(std::string revision) const {
    return Changed(*this, [&](DeviceSpec& s) { s.atapi.revision = std::move(revision); });
}
DeviceSpec DeviceSpec::DeviceType(std::uint8_t type) const {
    return Changed(*this, [&](DeviceSpec& s) { s.atapi.deviceType = type; });
}
DeviceSpec DeviceSpec::Byte36(std::uint8_t value) const {
    return Changed(*this, [&](DeviceSpec& s) { s.atapi.byte36 = value; });
}
DeviceSpec DeviceSpec::InquiryLength(std::uint32_t bytes) const {
    return Changed(*this, [&](DeviceSpec& s) { s.atapi.inquiryLength = bytes; });
}
DeviceSpec DeviceSpec::IgnoringAllocationLength() const {
    return Changed(*this, [](DeviceSpec& s) { s.atapi.ignoresAllocationLength = true; });
}
DeviceSpec DeviceSpec::Inquiry(InquiryFault fault, std::uint32_t afterInquiries) const {
    return Changed(*this, [&](DeviceSpec& s) {
        s.atapi.inquiryFault = fault;
        s.atapi.inquiriesBeforeFault = afterInquiries;
    });
}
DeviceSpec DeviceSpec::SpinDownNs(std::uint64_t ns) const {
    return Changed(*this, [&](DeviceSpec& s) { s.atapi.spinDownNs = ns; });
}
DeviceSpec DeviceSpec::IgnoringFlashEntry() const {
    // "Every time" is expressed as the largest count, 4,294,967,295 entries, so no separate flag
    // is needed.
    return IgnoringFirstFlashEntries(std::numeric_limits<std::uint32_t>::max());
}
DeviceSpec DeviceSpec::IgnoringFirstFlashEntries(std::uint32_t count) const {
    // BuildDevice reads the flash settings only for a Target; on other kinds they have no effect.
    return Changed(*this, [&](DeviceSpec& s) { s.flash.ignoredEntries = count; });
}
DeviceSpec DeviceSpec::DroppingOutAfter(std::uint32_t addressPhases) const {
    return Changed(*this, [&](DeviceSpec& s) { s.flash.dropsOutAfter = addressPhases; });
}
DeviceSpec DeviceSpec::WithChip(ChipFactory factory) const {
    return Changed(*this, [&](DeviceSpec& s) { s.chip = std::move(factory); });
}

namespace device {
DeviceSpec Absent() { return {}; }

DeviceSpec Absent(std::uint8_t reads) {
    DeviceSpec made;
    // A value given here, even 0x00, overrides the choice BuildDevice makes from the neighbour.
    made.absentReads = reads;
    return made;
}

DeviceSpec AtaDisk() {
    DeviceSpec made;
    made.kind = DeviceSpec::Kind::AtaDisk;
    return made;
}

DeviceSpec Atapi(std::uint8_t deviceType, std::string vendor, std::string product, std::string revision) {
    DeviceSpec made;
    made.kind = DeviceSpec::Kind::Atapi;
    made.atapi.deviceType = deviceType;
    made.atapi.vendor = std::move(vendor);
    made.atapi.product = std::move(product);
    made.atapi.revision = std::move(revision);
    return made;
}

DeviceSpec TargetDrive() { return TargetDrive(PlainFlashChip(0xBF, 0xB5, PlainFlash::Programming::Byte)); }

DeviceSpec TargetDrive(ChipFactory chip) {
    // The model text is split as INQUIRY data has it: 8 characters of vendor, then 16 of product,
    // here padded with two spaces. Type 5 is a CD-ROM device.
    DeviceSpec made = Atapi(5, "ATAPI-CD", "ROM-DRIVE-73KV  ", "73KV");
    made.kind = DeviceSpec::Kind::Target;
    made.chip = std::move(chip);
    return made;
}
}  // namespace device

ChipFactory PlainFlashChip(std::uint8_t manufacturerId, std::uint8_t deviceId, PlainFlash::Programming programming,
                           std::vector<std::uint8_t> contents) {
    // Captured by value, since the factory is called after these arguments are gone, perhaps more
    // than once.
    return [=](Machine&) { return std::make_unique<PlainFlash>(manufacturerId, deviceId, programming, contents); };
}

ChipFactory JedecChip(const ChipTraits& traits, ChipOptions options) {
    return [traits, options](Machine& machine) -> std::unique_ptr<FlashChip> {
        return MakeChip(traits, machine, options);
    };
}

ChipFactory DemoChip() {
    // The name must be one FindChipTraits knows, as its result is dereferenced at once.
    return JedecChip(*FindChipTraits("AT49F001NT"), {.contents = InitialContents::OldFirmware});
}

PcSetup& PcSetup::Channel(ChannelSpec channel) {
    channels.push_back(std::move(channel));
    return *this;
}

PcSetup& PcSetup::Claim(PortClaimSpec claim) {
    claims.push_back(std::move(claim));
    return *this;
}

PcSetup& PcSetup::At(ide::IdePosition position, DeviceSpec device) {
    // Replaces what was set for the position and changes this setup in place, unlike the
    // DeviceSpec methods. The position must be below kPositionCount.
    devices[position] = std::move(device);
    return *this;
}

PcSetup& PcSetup::Key(ScriptedKey key) {
    keys.push_back(std::move(key));
    return *this;
}

PcSetup& PcSetup::KeyAtPrompt(int key) { return Key(KeyOnText(key, std::string(kPositionPrompt))); }

PcSetup DefaultPcSetup(ChipFactory chip) {
    PcSetup setup;
    setup.At(kDefaultDrivePosition, device::TargetDrive(std::move(chip)))
        .At(kDefaultDiskPosition, device::AtaDisk())
        .KeyAtPrompt('0' + kDefaultDrivePosition);
    return setup;
}

std::unique_ptr<ChannelDevice> BuildDevice(const DeviceSpec& wanted, Machine& machine, bool besidePresentDevice) {
    switch (wanted.kind) {
        case DeviceSpec::Kind::AtaDisk: return std::make_unique<sim::AtaDisk>();
        case DeviceSpec::Kind::Atapi: return std::make_unique<AtapiDevice>(machine, wanted.atapi);
        case DeviceSpec::Kind::Target:
            // The spec must hold a chip factory here: calling an empty std::function throws
            // std::bad_function_call.
            return std::make_unique<sim::TargetDrive>(machine, wanted.atapi, wanted.flash, wanted.chip(machine));
        case DeviceSpec::Kind::Absent: break;
    }
    return std::make_unique<AbsentDevice>(
        wanted.absentReads.value_or(besidePresentDevice ? kAnsweredByOther : kEmptyCable));
}

}  // namespace sim
