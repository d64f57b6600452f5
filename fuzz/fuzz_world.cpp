/*
 * Turns the raw numbers of a WorldSpec into a simulated run: WorldFor makes the image, command
 * line, keys and limits, and SetupFor the PC with its channels and devices. Choices are mostly
 * reduced by a modulo, so that arbitrary bytes still select a valid row or count. Nothing else
 * feeds the result, so the same spec gives the same run. Both functions work out the image size
 * from spec.imageSize and must agree on it, because the weak bytes of a chip are placed within
 * that size. The monitor is held by reference and must outlive the setup.
 */
#include "fuzz/fuzz_world.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "fuzz/watched_chip.h"
#include "sim/chip_traits.h"
#include "sim/jedec_flash_chip.h"

namespace fuzz {

namespace {

constexpr std::uint64_t kMs = 1'000'000;
// Far above the longest run the program can make on an image of this many
// chunks (every wait running to its limit, six attempts at every chunk), and
// far below what a loop without end reaches in a moment once SpinSkip lets
// time run.
constexpr std::uint64_t kBaseBoundNs = 3'600'000 * kMs;
constexpr std::uint64_t kChunkBoundNs = 3'600'000 * kMs;

// Takes exactly count bytes, zeros included; no terminator is needed.
std::string Text(const std::uint8_t* bytes, std::size_t count) {
    return std::string(bytes, bytes + count);
}

// The row runs through both tables as one: the first forms print the real size, the odd texts
// after them ignore it.
std::string SizeText(const WorldSpec& spec, std::uint32_t size) {
    const std::size_t row = spec.sizeText % (kSizeTextForms.size() + kOddSizeTexts.size());
    if (row >= kSizeTextForms.size()) return kOddSizeTexts[row - kSizeTextForms.size()];
    char text[32];
    std::snprintf(text, sizeof text, kSizeTextForms[row], static_cast<unsigned>(size));
    return text;
}

// The low six bits give 0 to 31 ms in steps of 1 ms, then 250 ms to 8 s in steps of 250 ms: 32 is
// 250 ms, 63 is 32 * 250 = 8000 ms. WorldFor uses the two upper bits as flags.
std::uint64_t KeyDelayNs(std::uint8_t delay) {
    const std::uint8_t steps = delay & 0x3F;
    return steps < 32 ? steps * kMs : (steps - 31) * 250 * kMs;
}

sim::ChipTraits TraitsFor(const DeviceChoice& d) {
    const std::size_t row = d.chip % 9;
    sim::ChipTraits traits = row < sim::kSimChips.size() ? sim::kSimChips[row]
                                                         : sim::UnknownChipTraits(d.unknownCodes[0], d.unknownCodes[1]);
    // Replaces the timings alone; the rest of the chosen chip's traits stays.
    if ((d.fastChip & 1) != 0) {
        traits.programUs = d.programUs;
        traits.chipEraseMs = d.eraseMs10 * 10u;
        traits.byteLoadUs = d.byteLoadUs;
        traits.pageWriteMs = d.pageWriteMs;
    }
    return traits;
}

sim::ChipOptions OptionsFor(const DeviceChoice& d, std::uint32_t imageSize) {
    sim::ChipOptions options;
    if ((d.oldFirmware & 1) != 0) options.contents = sim::InitialContents::OldFirmware;
    for (std::size_t i = 0; i < d.weakBytes % 4u; ++i) {
        options.weakBytes.push_back(
            {d.weak[i][0] % imageSize, d.weak[i][1] % 8u,
             (d.weak[i][2] & 1) != 0 ? sim::ProgramFault::RaisesDq5 : sim::ProgramFault::LeavesBitUnchanged});
    }
    options.eraseFault = static_cast<sim::EraseFault>(d.eraseFault % 3);
    options.eraseDq5AfterNs = d.eraseDq5AfterMs10 * 10 * kMs;
    return options;
}

sim::DeviceSpec DeviceFor(const DeviceChoice& d, std::uint32_t imageSize, RunMonitor& monitor, int position) {
    switch (d.kind % DeviceChoice::kKinds) {
        case DeviceChoice::AtaDisk: return sim::device::AtaDisk();
        case DeviceChoice::Absent: return sim::device::Absent();
        default: break;
    }
    const std::string model = d.model < kModels.size() ? kModels[d.model] : Text(d.rawModel.data(), d.rawModel.size());
    // Row 5 is taken with a set length of 4, because strlen would stop at a zero byte inside it.
    const std::string revision =
        d.revision < kRevisions.size()
            ? std::string(kRevisions[d.revision], d.revision == 5 ? 4 : std::strlen(kRevisions[d.revision]))
            : Text(d.rawRevision.data(), d.rawRevision.size());
    // The first 8 characters are the vendor and the rest the product. The size test keeps
    // substr(8) from throwing on a shorter model.
    const std::string vendor = model.substr(0, std::min<std::size_t>(8, model.size()));
    const std::string product = model.size() > 8 ? model.substr(8) : std::string();
    sim::DeviceSpec device;
    if (d.kind % DeviceChoice::kKinds == DeviceChoice::Target) {
        const sim::ChipTraits traits = TraitsFor(d);
        const sim::ChipOptions options = OptionsFor(d, imageSize);
        // The factory is called with a machine that does not exist yet here, so traits and options
        // are captured by value; references to these locals would dangle.
        device = sim::device::TargetDrive([traits, options, &monitor, position](sim::Machine& machine) {
            return std::make_unique<WatchedChip>(sim::MakeChip(traits, machine, options), monitor, position);
        });
        device = device.Model(vendor, product);
        if (d.ignoredEntries == 255) {
            device = device.IgnoringFlashEntry();
        } else {
            device = device.IgnoringFirstFlashEntries(d.ignoredEntries % 4u);
        }
        if (d.dropsOutAfter != 0) device = device.DroppingOutAfter(d.dropsOutAfter);
    } else {
        device = sim::device::Atapi(d.deviceType, vendor, product, revision);
    }
    device = device.Revision(revision).DeviceType(d.deviceType).Byte36(d.byte36);
    // Lengths up to 200 are exact, larger ones go in steps of 64: 201 gives 264 and 255 gives
    // 3720.
    device = device.InquiryLength(d.inquiryLength <= 200 ? d.inquiryLength : 200u + (d.inquiryLength - 200u) * 64);
    device = device.Inquiry(static_cast<sim::InquiryFault>(d.inquiryFault % 3), d.inquiriesBeforeFault % 4u);
    if ((d.ignoresAllocationLength & 1) != 0) device = device.IgnoringAllocationLength();
    return device.SpinDownNs(d.spinDown * 10 * kMs);
}

}  // namespace

World WorldFor(const WorldSpec& spec) {
    World world;
    const std::uint32_t size = kImageSizes[spec.imageSize % kImageSizes.size()];
    world.imageBytes.resize(size);
    // Adding 1 keeps seed 0 from starting at state 0. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    std::uint32_t state = 0x9E3779B9u * (spec.imageSeed + 1u);
    for (std::uint8_t& byte : world.imageBytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    world.sizeText = SizeText(spec, size);
    world.words.emplace_back(kProgramNames[spec.name % kProgramNames.size()]);
    for (const char* word : kArgumentLists[spec.arguments % kArgumentLists.size()]) {
        // Null entries are skipped, so an argument list may be shorter than its row.
        if (word != nullptr) world.words.emplace_back(word);
    }
    for (std::size_t i = 0; i < spec.keyCount % (kMaxKeys + 1); ++i) {
        const KeyChoice& key = spec.keys[i];
        // A delay of 0xC1 means kOtherKey in place of the key, held back until the prompt, after 1
        // ms.
        world.keys.push_back(
            {(key.delay & 0x80) != 0 ? platform::kOtherKey : key.key, KeyDelayNs(key.delay), (key.delay & 0x40) != 0});
    }
    // Rounds up, so a partial last chunk counts: 129 bytes make 2.
    const std::uint64_t chunks = (size + 127) / 128;
    world.maxNs = kBaseBoundNs + chunks * kChunkBoundNs;
    world.stopAtNs = std::uint64_t{spec.stopAt} * 100'000;
    world.failAllocation = spec.failAllocation % 6;
    return world;
}

sim::PcSetup SetupFor(const WorldSpec& spec, RunMonitor& monitor) {
    sim::PcSetup setup;
    setup.machine.busCycleNs = 250u << (spec.busCycle % 4);
    const std::uint32_t size = kImageSizes[spec.imageSize % kImageSizes.size()];
    const std::array<sim::ChannelSpec, kFuzzChannels> channels = {
        sim::channel::Pci("0000:03:00.0", 1, 0xD000, 0xD008),
        sim::channel::Pnp("01:01.00", 0x168, 0x36E),
    };
    // Channels are added in order, so the Pnp one appears only together with the Pci one.
    for (std::size_t i = 0; i < spec.channels % (kFuzzChannels + 1); ++i) setup.Channel(channels[i]);
    for (int position = 0; position < PositionsOf(spec); ++position) {
        setup.At(position, DeviceFor(spec.devices[position], size, monitor, position));
    }
    return setup;
}

}  // namespace fuzz
