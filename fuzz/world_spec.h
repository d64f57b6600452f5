#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace fuzz {

// One position's device, as the fuzzer's bytes choose it.
struct DeviceChoice {
    enum Kind : std::uint8_t { Absent, AtaDisk, OtherAtapi, Target, kKinds };
    std::uint8_t kind = Absent;
    std::uint8_t deviceType = 5;
    std::uint8_t model = 0;  // a row of kModels, or raw bytes beyond it
    std::array<std::uint8_t, 24> rawModel{};
    std::uint8_t revision = 0;  // a row of kRevisions, or raw bytes beyond it
    std::array<std::uint8_t, 4> rawRevision{};
    std::uint8_t byte36 = 0;
    std::uint8_t inquiryLength = 96;  // bytes; above 200, 200 + 64 for each step
    std::uint8_t inquiryFault = 0;    // none, ends with an error, stays busy
    std::uint8_t inquiriesBeforeFault = 0;
    std::uint8_t ignoresAllocationLength = 0;
    std::uint8_t spinDown = 0;        // 10 ms steps
    std::uint8_t ignoredEntries = 0;  // 255: every one
    std::uint16_t dropsOutAfter = 0;  // address phases; 0: never
    std::uint8_t chip = 3;            // a row of the simulated chips; 8: unknown codes
    std::array<std::uint8_t, 2> unknownCodes{};
    std::uint8_t fastChip = 1;  // chip times from the bytes below instead of the part's own
    std::uint8_t programUs = 10;
    std::uint8_t eraseMs10 = 5;  // 10 ms steps
    std::uint8_t byteLoadUs = 150;
    std::uint8_t pageWriteMs = 2;
    std::uint8_t oldFirmware = 0;
    std::uint8_t weakBytes = 0;                         // up to 3 of the next
    std::array<std::array<std::uint8_t, 3>, 3> weak{};  // address, failing attempts, raises DQ5
    std::uint8_t eraseFault = 0;                        // none, toggle never stops, DQ5 rises
    std::uint8_t eraseDq5AfterMs10 = 0;
};

// A key and the time before it: bits 0 to 5 of the delay in 1 ms steps up
// to 31, 250 ms steps above; bit 6 set, and the key waits for the position
// prompt too; bit 7 set, and the key is one that sends an escape sequence.
struct KeyChoice {
    std::uint8_t delay = 0;
    std::uint8_t key = 0;
};

// Everything about a run but the injected reads, in the order of the bytes.
struct WorldSpec {
    std::uint8_t imageSize = 4;  // a row of kImageSizes
    std::uint8_t sizeText = 0;   // a row of kSizeTexts
    std::uint8_t imageSeed = 1;
    std::uint8_t name = 0;            // a row of kProgramNames
    std::uint8_t arguments = 0;       // a row of kArgumentLists
    std::uint8_t busCycle = 2;        // 250 ns doubled this many times (0 to 3)
    std::uint16_t stopAt = 0;         // when the user asks the process to stop, in 0.1 ms steps; 0: never
    std::uint8_t failAllocation = 0;  // which heap allocation fails; 0: none
    std::uint8_t channels = 0;        // how many of kFuzzChannels the PC has beyond the legacy pair
    std::array<DeviceChoice, 8> devices{};  // the positions of the legacy pair, then of those channels
    std::uint8_t keyCount = 0;  // up to kMaxKeys of the next
    std::array<KeyChoice, 16> keys{};
};

inline constexpr std::size_t kMaxKeys = 16;
// The channels a fuzzed PC may have beyond the legacy pair, in order: a PCI
// IDE card's first channel in native mode, a sound card's Plug and Play port.
inline constexpr std::size_t kFuzzChannels = 2;
inline int PositionsOf(const WorldSpec& spec) { return 4 + 2 * static_cast<int>(spec.channels % (kFuzzChannels + 1)); }
inline constexpr std::array<std::uint32_t, 8> kImageSizes = {1, 2, 64, 127, 128, 129, 200, 256};
inline constexpr std::array<const char*, 5> kSizeTextForms = {"%u", " %u", "+%u", "%u KiB", "0%u"};
inline constexpr std::array<const char*, 5> kOddSizeTexts = {"0", "-1", "99999", "API_IMAGE_SIZE", ""};
inline constexpr std::array<const char*, 6> kProgramNames = {
    "73KV", "C:\\TOOLS\\73kv.exe", "/usr/bin/73KV", "./73Kv.bin", "74KV", ""};
// The file an --image word names holds the image's bytes. --backup and
// --read are left out: each reads the chip's whole 64 KiB window twice, a
// million port accesses, which would take most of the fuzzer's time.
inline constexpr const char* kImageFileName = "image.bin";
inline constexpr std::array<std::array<const char*, 3>, 10> kArgumentLists = {{
    {},
    {"/F"},
    {"/f"},
    {"/F", "/F"},
    {"-F"},
    {"--verify"},
    {"--image", kImageFileName},
    {"--verify", "--image", kImageFileName},
    {"--help"},
    {"--verfy"},
}};
inline constexpr std::array<const char*, 5> kModels = {"ATAPI-CDROM-DRIVE-73KV  ", "ATAPI-CDROM-DRIVE",
                                                       "atapi-cdrom-drive-73kv", "ATAPI-CDROM-DRIV", "OTHER CD-ROM"};
inline constexpr std::array<const char*, 6> kRevisions = {"73KV", "73XV", "72KV", "73KW", "73K", "7\0KV"};

// Reads or writes the fields of a spec in their one order, so that seeds
// written by a generator read back as the same run.
template <class Io>
void Serialize(Io& io, WorldSpec& spec) {
    io(spec.imageSize), io(spec.sizeText), io(spec.imageSeed), io(spec.name), io(spec.arguments), io(spec.busCycle);
    io(spec.stopAt), io(spec.failAllocation), io(spec.channels);
    for (int position = 0; position < PositionsOf(spec); ++position) {
        DeviceChoice& d = spec.devices[position];
        io(d.kind);
        if (d.kind % DeviceChoice::kKinds < DeviceChoice::OtherAtapi) continue;
        io(d.deviceType), io(d.model);
        if (d.model >= kModels.size()) io(d.rawModel);
        io(d.revision);
        if (d.revision >= kRevisions.size()) io(d.rawRevision);
        io(d.byte36), io(d.inquiryLength), io(d.inquiryFault), io(d.inquiriesBeforeFault);
        io(d.ignoresAllocationLength), io(d.spinDown);
        if (d.kind % DeviceChoice::kKinds != DeviceChoice::Target) continue;
        io(d.ignoredEntries), io(d.dropsOutAfter), io(d.chip);
        if (d.chip % 9 == 8) io(d.unknownCodes);
        io(d.fastChip);
        if (d.fastChip & 1) io(d.programUs), io(d.eraseMs10), io(d.byteLoadUs), io(d.pageWriteMs);
        io(d.oldFirmware), io(d.weakBytes);
        for (std::size_t i = 0; i < d.weakBytes % 4u; ++i) io(d.weak[i]);
        io(d.eraseFault), io(d.eraseDq5AfterMs10);
    }
    io(spec.keyCount);
    for (std::size_t i = 0; i < spec.keyCount % (kMaxKeys + 1); ++i) io(spec.keys[i].delay), io(spec.keys[i].key);
}

// Takes a spec's fields from the fuzzer's bytes.
struct SpecReader {
    FuzzInput& input;
    void operator()(std::uint8_t& field) { field = input.Byte(); }
    void operator()(std::uint16_t& field) { field = input.Word(); }
    template <std::size_t N>
    void operator()(std::array<std::uint8_t, N>& field) {
        for (std::uint8_t& byte : field) byte = input.Byte();
    }
};

// Appends a spec's fields as bytes.
struct SpecWriter {
    std::vector<std::uint8_t>& bytes;
    void operator()(const std::uint8_t& field) { bytes.push_back(field); }
    void operator()(const std::uint16_t& field) {
        bytes.push_back(static_cast<std::uint8_t>(field));
        bytes.push_back(static_cast<std::uint8_t>(field >> 8));
    }
    template <std::size_t N>
    void operator()(const std::array<std::uint8_t, N>& field) {
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
};

}  // namespace fuzz
