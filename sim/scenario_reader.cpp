/*
 * Turns the TOML text of a scenario into a Scenario, or into the first error with its line and
 * key. ReadScenarioFile loads the bytes, ReadScenario parses them, and a Reader walks the tables,
 * wrapping each in a Fields that checks its keys, types and ranges. Port claims and channels are
 * read before devices, and devices before the output table, because the later parts are checked
 * against the earlier ones. A helper that finds a mistake throws a Refusal, which ReadScenario
 * catches, so no partly read scenario gets out.
 */
#include "sim/scenario_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <tuple>
#include <toml++/toml.h>
#include <utility>
#include <vector>

#include "platform/host/host_file_store.h"
#include "platform/keyboard.h"
#include "sim/confined_files.h"
#include "sim/scenario_fields.h"

namespace sim {

namespace {

using scenario_toml::Fields;
using scenario_toml::LineOf;
using scenario_toml::Named;
using scenario_toml::Refusal;
using scenario_toml::TypeName;

// Gives one element of an array of tables its place in an error's key path: "device" and 1 become
// "device[1]". The index counts from 0 in file order.
std::string Indexed(std::string_view key, std::size_t index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

// Atapi and Drive take the same keys and differ in the preset they start from and in the default
// of flash_mode. An "atapi" device with flash_mode = true therefore ends up as a target as well.
enum class DeviceKind : std::uint8_t { None, AtaDisk, Atapi, Drive };
constexpr std::array<Named<DeviceKind>, 4> kDeviceKinds{{
    {"none", DeviceKind::None},
    {"ata-disk", DeviceKind::AtaDisk},
    {"atapi", DeviceKind::Atapi},
    {"drive", DeviceKind::Drive},
}};
constexpr std::array<Named<InquiryFault>, 3> kInquiryFaults{{
    {"none", InquiryFault::None},
    {"error", InquiryFault::EndsWithError},
    {"busy", InquiryFault::StaysBusy},
}};
constexpr std::array<Named<InitialContents>, 2> kContents{{
    {"erased", InitialContents::Erased},
    {"old-firmware", InitialContents::OldFirmware},
}};
constexpr std::array<Named<EraseFault>, 3> kEraseFaults{{
    {"completes", EraseFault::None},
    {"never-ends", EraseFault::ToggleNeverStops},
    {"dq5", EraseFault::Dq5Rises},
}};
constexpr std::array<Named<ProgramFault>, 2> kProgramFaults{{
    {"bit-unchanged", ProgramFault::LeavesBitUnchanged},
    {"dq5", ProgramFault::RaisesDq5},
}};
// The value is what goes into pacedToRealTime, hence a bool and not an enum.
constexpr std::array<Named<bool>, 2> kPacing{{
    {"real-time", true},
    {"fast", false},
}};
// ReadKey looks here before it tries the text as a single character, so these names cover keys
// that have no printable character.
constexpr std::array<Named<int>, 2> kNamedKeys{{
    {"esc", platform::kKeyEsc},
    {"enter", 13},
}};

constexpr std::array<Named<ChannelSpec::Kind>, 3> kChannelKinds{{
    {"pci", ChannelSpec::Kind::Pci},
    {"pnp", ChannelSpec::Kind::Pnp},
    {"isa", ChannelSpec::Kind::Isa},
}};

// The keys each kind of table may hold.
constexpr std::array<std::string_view, 6> kTopKeys{"pacing", "channel", "port_claim", "device", "key", "output"};
// The keys of the three kinds share one list, so a key of the wrong kind gets past the Fields
// constructor. It is then left untaken, and Done refuses it with the kind in the message: vendor
// on an ISA channel is an unknown key "for a channel of kind "isa"".
constexpr std::array<std::string_view, 14> kChannelKeys{
    "kind",        "command_block", "control", "address", "number", "vendor", "device_id",
    "io_enabled",  "power_state",   "config_byte", "device", "id", "active", "driver"};
constexpr std::array<std::string_view, 3> kPortClaimKeys{"first", "last", "name"};
// As with channels, one list serves the four kinds. A key added here must also be taken in
// ReadDevice on the paths where it is allowed, or Done will refuse it there.
constexpr std::array<std::string_view, 17> kDeviceKeys{
    "position", "kind", "reads", "device_type", "vendor", "product", "revision", "byte36", "inquiry_length",
    "ignores_allocation_length", "inquiry_fault", "inquiry_fault_after", "spin_down_ms", "flash_mode",
    "ignores_flash_entry", "drops_out_after", "chip"};
constexpr std::array<std::string_view, 7> kChipKeys{
    "name", "codes", "contents", "contents_file", "erase", "erase_dq5_after_ms", "weak_byte"};
constexpr std::array<std::string_view, 3> kWeakByteKeys{"address", "failing_attempts", "fault"};
constexpr std::array<std::string_view, 3> kKeyKeys{"press", "at_ms", "after_text"};
constexpr std::array<std::string_view, 4> kOutputKeys{"flash", "log", "position", "trace"};

// Other names a chip is known by: a part sold as a top- and a
// bottom-boot version answers with one pair of codes.
constexpr std::array<Named<std::string_view>, 2> kChipAliases{{
    {"MX29F001T", "MX29F001T/B"},
    {"MX29F001B", "MX29F001T/B"},
}};

// A scenario file of thousands of keys is still far below this.
constexpr std::size_t kMaxScenarioBytes = std::size_t{1} << 20;

// Times are multiplied by this as signed 64-bit numbers. The largest one accepted, 86,400,000 ms,
// gives 8.64e13 ns, far below the limit of the type.
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kMaxMs = std::int64_t{24} * 3600 * 1000;  // a day of simulated time
// The top of the count keys, chosen so that the casts to std::uint32_t after the range check lose
// nothing.
constexpr std::int64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Holds what has to be remembered between tables while one file is read: the port ranges in use
// and the number of positions. Both change during Read, so a Reader serves a single file.
class Reader {
public:
    Reader(std::string file, std::filesystem::path folder) : file_(std::move(file)), folder_(std::move(folder)) {}

    // Fills the scenario table by table. The order matters: the channels fix how many positions
    // there are, which bounds the devices' positions, and the output table looks for its drive
    // among the devices already placed.
    Scenario Read(const toml::table& top) {
        Fields fields(file_, top, "", kTopKeys);
        Scenario scenario;
        scenario.setup.machine.pacedToRealTime = fields.Choice<bool>("pacing", kPacing, true);

        const auto claims = fields.Tables("port_claim");
        for (std::size_t i = 0; i < claims.size(); ++i) {
            Fields claim(file_, *claims[i], Indexed("port_claim", i), kPortClaimKeys);
            scenario.setup.Claim(ReadPortClaim(claim));
        }
        const auto channels = fields.Tables("channel");
        for (std::size_t i = 0; i < channels.size(); ++i) {
            Fields channel(file_, *channels[i], Indexed("channel", i), kChannelKeys);
            // The channels read so far are passed along so that the second channel of a PCI
            // function can copy its first. They are still in file order here, as sorting waits
            // until the last has been read; the index in an error is thus the one the user can
            // count in the file.
            scenario.setup.Channel(ReadChannel(channel, Indexed("channel", i), scenario.setup.channels));
        }
        // In the order the channel search lists them, so that a device's
        // position is the one the screen shows.
        std::stable_sort(scenario.setup.channels.begin(), scenario.setup.channels.end(),
                         [](const ChannelSpec& a, const ChannelSpec& b) { return SearchOrder(a) < SearchOrder(b); });
        // The positions a run lists: those of the channels that fit its list.
        const std::size_t listed = std::min(ide::kMaxChannels, 2 + scenario.setup.channels.size());
        // The 2 stands for the legacy pair, which is there without being named in the file. One
        // extra channel makes three, as long as kMaxChannels allows it; a channel beyond that
        // limit adds no positions, so no device can be put on it.
        positions_ = static_cast<int>(listed) * ide::kPositionsPerChannel;

        std::array<bool, ide::kMaxPositions> placed{};
        const auto devices = fields.Tables("device");
        for (std::size_t i = 0; i < devices.size(); ++i) {
            Fields device(file_, *devices[i], Indexed("device", i), kDeviceKeys);
            const toml::node& positionNode = device.Need("position");
            const auto position = static_cast<ide::IdePosition>(device.IntOf(positionNode, "position", 0, positions_ - 1));
            // IntOf has already held position to 0 up to positions_ - 1, so it can be used as an
            // index here. Without this check a second device would silently replace the first.
            if (placed[position]) device.Fail(positionNode, "position", "a second device at position " + std::to_string(position));
            placed[position] = true;
            scenario.setup.devices[position] = ReadDevice(device);
        }

        const auto keys = fields.Tables("key");
        // Carries the time of the latest at_ms key from one ReadKey call to the next. Keys that
        // wait for text leave it as it is.
        std::uint64_t lastAtNs = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Fields key(file_, *keys[i], Indexed("key", i), kKeyKeys);
            scenario.setup.keys.push_back(ReadKey(key, lastAtNs));
        }

        // Only now are the devices complete, and ReadOutput needs them to find the chip that is to
        // be written out.
        if (const toml::table* output = fields.Table("output")) {
            ReadOutput(Fields(file_, *output, "output", kOutputKeys), scenario);
        }
        fields.Done();
        return scenario;
    }

private:
    // The sort key of a channel: PCI functions first, by address text and then channel number,
    // next the Plug and Play devices by name, and plain ISA channels last. Two ISA channels
    // compare equal, and the stable sort then keeps them in file order.
    static std::tuple<int, std::string, int> SearchOrder(const ChannelSpec& c) {
        switch (c.kind) {
            case ChannelSpec::Kind::Pci: return {0, c.address, c.number};
            case ChannelSpec::Kind::Pnp: return {1, c.pnpDevice, 0};
            case ChannelSpec::Kind::Isa: break;
        }
        return {2, "", 0};
    }

    static PortClaimSpec ReadPortClaim(Fields& f) {
        PortClaimSpec claim;
        claim.first = static_cast<std::uint16_t>(f.NeedInt("first", 0, 0xFFFF));
        // The lower bound is the first port, so a reversed range is refused: first = 0x3F8 with
        // last = 0x3F0 is reported as 1008 being out of range (1016 to 65535). A range of a single
        // port, with both equal, is accepted.
        claim.last = static_cast<std::uint16_t>(f.NeedInt("last", claim.first, 0xFFFF));
        claim.name = f.TextField("name", 32, "serial");
        f.Done();
        return claim;
    }

    // A channel beyond the legacy pair, of a PCI IDE function in native mode,
    // an ISA Plug and Play IDE device, or a plain ISA channel. Its ports are
    // no other channel's and none of the PC's own.
    ChannelSpec ReadChannel(Fields& f, const std::string& owner, const std::vector<ChannelSpec>& before) {
        ChannelSpec spec;
        spec.kind = f.ChoiceOf<ChannelSpec::Kind>(f.Need("kind"), "kind", kChannelKinds);
        // The limit keeps the last port of the block within 16 bits. With a block of eight ports
        // the highest base is 0xFFF8, whose block ends at 0xFFFF.
        spec.commandBase = static_cast<std::uint16_t>(
            f.NeedInt("command_block", 0, 0xFFFF - (ide::kCommandBlockPorts - 1)));
        spec.controlPort = static_cast<std::uint16_t>(f.NeedInt("control", 0, 0xFFFF));
        // The cast to 16 bits makes one comparison do for both sides of the block. With base 0x1F0
        // and a block of eight, control 0x1F6 gives 6 and is refused, while 0x1EF wraps to 0xFFFF
        // and passes.
        if (static_cast<std::uint16_t>(spec.controlPort - spec.commandBase) < ide::kCommandBlockPorts) {
            f.Fail(*f.Take("control"), "control", "inside the channel's own command block");
        }
        // Runs before this channel's own ranges are added, or it would collide with itself.
        // NeedInt has found both keys by now, so the Take calls that fetch the node for an error
        // cannot return null.
        for (const PortRange& taken : taken_) {
            if (taken.Overlaps(spec.commandBase, ide::kCommandBlockPorts)) {
                f.Fail(*f.Take("command_block"), "command_block", "overlaps " + taken.owner);
            }
            if (taken.Overlaps(spec.controlPort, 1)) {
                f.Fail(*f.Take("control"), "control", "is a port of " + taken.owner);
            }
        }
        // The control port gets an entry of its own, as it need not lie next to the command block.
        // Both carry the same owner, the path a later channel's error will name.
        taken_.push_back({spec.commandBase, ide::kCommandBlockPorts, owner});
        taken_.push_back({spec.controlPort, 1, owner});
        switch (spec.kind) {
            case ChannelSpec::Kind::Pci: ReadPciFacts(f, spec, before); break;
            case ChannelSpec::Kind::Pnp:
                spec.pnpDevice = f.TextField("device", 12, spec.pnpDevice);
                spec.pnpId = f.TextField("id", 7, spec.pnpId);
                spec.active = f.Bool("active", true);
                if (const std::optional<std::string> driver = f.String("driver")) spec.driver = *driver;
                f.Done("for a channel of kind \"pnp\"");
                break;
            case ChannelSpec::Kind::Isa: f.Done("for a channel of kind \"isa\""); break;
        }
        return spec;
    }

    // A function's ids and state are given with its first channel: its
    // second takes them from there.
    static void ReadPciFacts(Fields& f, ChannelSpec& spec, const std::vector<ChannelSpec>& before) {
        // The keys that describe the function as a whole and not one of its channels. On a later
        // channel of the same address they are refused, since two differing values could not both
        // hold.
        constexpr std::array<std::string_view, 6> kFunctionKeys{"vendor",      "device_id",   "io_enabled",
                                                                 "power_state", "config_byte", "driver"};
        spec.address = f.TextField("address", 16, spec.address);
        spec.number = static_cast<int>(f.Int("number", 1, 2, 1));
        // Looks for an earlier channel with the same address text. Which number it has does not
        // matter: channel 2 may come first in the file, and channel 1 then copies from it.
        const auto first = std::find_if(before.begin(), before.end(), [&](const ChannelSpec& c) {
            return c.kind == ChannelSpec::Kind::Pci && c.address == spec.address;
        });
        if (first != before.end()) {
            if (first->number == spec.number) {
                f.FailHere("number", "a second channel #" + std::to_string(spec.number) + " of " + spec.address);
            }
            for (std::string_view key : kFunctionKeys) {
                if (f.Has(key)) f.FailHere(key, "give the function's keys with its first channel");
            }
            // The copy from the first channel overwrites the whole spec, so the three values that
            // belong to this channel are set aside and put back afterwards. A new field that
            // differs between channels would need the same treatment.
            const int number = spec.number;
            const std::uint16_t base = spec.commandBase, control = spec.controlPort;
            spec = *first;
            spec.number = number, spec.commandBase = base, spec.controlPort = control;
            f.Done("for a channel of kind \"pci\"");
            return;
        }
        spec.vendor = static_cast<std::uint16_t>(f.Int("vendor", 0, 0xFFFF, spec.vendor));
        spec.device = static_cast<std::uint16_t>(f.Int("device_id", 0, 0xFFFF, spec.device));
        spec.ioEnabled = f.Bool("io_enabled", true);
        spec.powerState = f.TextField("power_state", 8, spec.powerState);
        // Fail does not return, so past the size check values is a real array of two. Each element
        // then goes through IntOf, which refuses anything but an integer from 0 to 255, and the
        // casts to a byte lose nothing.
        if (const toml::node* pair = f.Take("config_byte")) {
            const toml::array* values = pair->as_array();
            if (values == nullptr || values->size() != 2) f.Fail(*pair, "config_byte", "expected [offset, value]");
            spec.configByte = {static_cast<std::uint8_t>(f.IntOf(*values->get(0), "config_byte", 0, 0xFF)),
                               static_cast<std::uint8_t>(f.IntOf(*values->get(1), "config_byte", 0, 0xFF))};
        }
        if (const std::optional<std::string> driver = f.String("driver")) spec.driver = *driver;
        f.Done("for a channel of kind \"pci\"");
    }

    // Starts from a preset for the kind and lets the keys present override it. Each early return
    // calls Done first, so keys that make no sense for that kind are refused and not ignored.
    DeviceSpec ReadDevice(Fields& f) {
        const auto kind = f.ChoiceOf<DeviceKind>(f.Need("kind"), "kind", kDeviceKinds);
        DeviceSpec spec;
        switch (kind) {
            case DeviceKind::None:
                // Without reads the DeviceSpec stays as it was default-constructed. The 0 passed
                // to Int is never used, because Has has just found the key.
                if (f.Has("reads")) spec = device::Absent(static_cast<std::uint8_t>(f.Int("reads", 0, 0xFF, 0)));
                f.Done("for a device of kind \"none\"");
                return spec;
            case DeviceKind::AtaDisk:
                f.Done("for a device of kind \"ata-disk\"");
                return device::AtaDisk();
            case DeviceKind::Atapi: spec = device::Atapi(5, "", "", ""); break;
            case DeviceKind::Drive: spec = device::TargetDrive(DemoChip()); break;
        }
        AtapiProfile& atapi = spec.atapi;
        // Each fallback is the preset's own value, so a key that is left out changes nothing. The
        // limits follow the INQUIRY data: five bits for the device type, and 8, 16 and 4
        // characters for vendor, product and revision.
        atapi.deviceType = static_cast<std::uint8_t>(f.Int("device_type", 0, 0x1F, atapi.deviceType));
        atapi.vendor = f.TextField("vendor", 8, atapi.vendor);
        atapi.product = f.TextField("product", 16, atapi.product);
        atapi.revision = f.TextField("revision", 4, atapi.revision);
        atapi.byte36 = static_cast<std::uint8_t>(f.Int("byte36", 0, 0xFF, atapi.byte36));
        atapi.inquiryLength = static_cast<std::uint32_t>(f.Int("inquiry_length", 1, 0xFFFF, atapi.inquiryLength));
        atapi.ignoresAllocationLength = f.Bool("ignores_allocation_length", atapi.ignoresAllocationLength);
        atapi.inquiryFault = f.Choice<InquiryFault>("inquiry_fault", kInquiryFaults, InquiryFault::None);
        atapi.inquiriesBeforeFault = static_cast<std::uint32_t>(f.Int("inquiry_fault_after", 0, kMaxCount, 0));
        // The preset is divided down to milliseconds for the fallback, so that the one
        // multiplication suits both a given and a missing key. A fraction of a millisecond in a
        // preset would be dropped on the way.
        atapi.spinDownNs = static_cast<std::uint64_t>(
            f.Int("spin_down_ms", 0, kMaxMs, static_cast<std::int64_t>(atapi.spinDownNs) / kNsPerMs) * kNsPerMs);

        // From here flash_mode decides and no longer the kind: a "drive" with flash_mode = false
        // becomes a plain ATAPI device, and giving it a chip is an error. The keys below are taken
        // only by devices that have the mode.
        if (!f.Bool("flash_mode", kind == DeviceKind::Drive)) {
            spec.kind = DeviceSpec::Kind::Atapi;
            f.Done("for a device without the vendor flash mode");
            return spec;
        }
        spec.kind = DeviceSpec::Kind::Target;
        // One key with two types: true ignores every entry, 3 ignores the first three, and false
        // is the same as leaving the key out. The type is tested by hand because Bool and Int each
        // accept one type only.
        if (const toml::node* ignores = f.Take("ignores_flash_entry")) {
            if (ignores->is_boolean()) {
                if (*ignores->value<bool>()) spec = spec.IgnoringFlashEntry();
            } else if (ignores->is_integer()) {
                spec = spec.IgnoringFirstFlashEntries(
                    static_cast<std::uint32_t>(f.IntOf(*ignores, "ignores_flash_entry", 0, kMaxCount)));
            } else {
                f.Fail(*ignores, "ignores_flash_entry",
                       "expected a boolean (every entry) or an integer (the first entries), found " +
                           std::string(TypeName(ignores->type())));
            }
        }
        // Tested with Has because 0 is a valid count and so cannot serve as the mark of a missing
        // key.
        if (f.Has("drops_out_after")) {
            spec = spec.DroppingOutAfter(static_cast<std::uint32_t>(f.Int("drops_out_after", 0, kMaxCount, 0)));
        }
        if (const toml::table* chip = f.Table("chip")) {
            spec.chip = ReadChip(Fields(file_, *chip, f.PathOf("chip"), kChipKeys));
        }
        // Needed for an "atapi" device that had flash_mode switched on but has no chip table; a
        // target must have a chip by the time it is returned.
        if (!spec.chip) spec.chip = DemoChip();
        f.Done();
        return spec;
    }

    // Reads the chip table into traits and options and binds both into the factory that the device
    // spec keeps. The Fields comes by value, as the caller builds it just for this call.
    ChipFactory ReadChip(Fields f) {
        const ChipTraits traits = ReadChipTraits(f);
        ChipOptions options;
        options.contents = f.Choice<InitialContents>("contents", kContents, InitialContents::OldFirmware);
        if (const std::optional<std::string> file = f.String("contents_file")) {
            // Choice has already filled in its fallback, so the options cannot show whether
            // contents was written in the file; only Has can.
            if (f.Has("contents")) f.FailHere("contents_file", "give contents or contents_file, not both");
            options.contents = InitialContents::Given;
            options.given = ContentsFile(f, *file);
        }
        options.eraseFault = f.Choice<EraseFault>("erase", kEraseFaults, EraseFault::None);
        // Has leaves the key untaken, but the Int call below takes it in any case, so Done would
        // not catch it beside another erase fault. That is why it is refused here by hand.
        if (options.eraseFault != EraseFault::Dq5Rises && f.Has("erase_dq5_after_ms")) {
            f.FailHere("erase_dq5_after_ms", "only with erase = \"dq5\"");
        }
        options.eraseDq5AfterNs = static_cast<std::uint64_t>(f.Int("erase_dq5_after_ms", 0, kMaxMs, 500) * kNsPerMs);
        options.weakBytes = ReadWeakBytes(f);
        f.Done();
        return JedecChip(traits, options);
    }

    static ChipTraits ReadChipTraits(Fields& f) {
        const toml::node* name = f.Take("name");
        const toml::node* codes = f.Take("codes");
        // True when both keys are there or both are missing; the line after tells the two apart.
        // Past this block exactly one of the pointers is set.
        if ((name == nullptr) == (codes == nullptr)) {
            if (name != nullptr) f.Fail(*codes, "codes", "give the chip's name or its codes, not both");
            f.FailHere("name", "missing: give the chip's name or its codes");
        }
        if (codes != nullptr) return ChipOfCodes(f, *codes);
        f.Expect(*name, "name", toml::node_type::string);
        const std::string wanted = *name->value<std::string>();
        // A view of either wanted or a constant from the alias table, so wanted has to live until
        // the lookup is over. An alias changes only the name looked up; the error below still
        // quotes what the user wrote.
        std::string_view known = wanted;
        for (const auto& alias : kChipAliases) {
            if (alias.name == wanted) known = alias.value;
        }
        const ChipTraits* found = FindChipTraits(known);
        if (found == nullptr) {
            std::string chips;
            for (const ChipTraits& chip : kSimChips) chips += (chips.empty() ? "" : ", ") + std::string(chip.name);
            f.Fail(*name, "name",
                   "no chip named \"" + wanted + "\"; the chips are " + chips +
                       " (or give codes = [manufacturer, device])");
        }
        return *found;
    }

    static std::vector<WeakByte> ReadWeakBytes(Fields& f) {
        std::vector<WeakByte> bytes;
        const auto tables = f.Tables("weak_byte");
        for (std::size_t i = 0; i < tables.size(); ++i) {
            // The path grows from the chip's own, so an error in the second entry of the first
            // device reads device[0].chip.weak_byte[1].
            Fields w(f.File(), *tables[i], f.PathOf(Indexed("weak_byte", i)), kWeakByteKeys);
            WeakByte byte{};
            byte.address = static_cast<std::uint32_t>(w.NeedInt("address", 0, kChipBytes - 1));
            byte.failingAttempts = static_cast<unsigned>(w.NeedInt("failing_attempts", 1, kMaxCount));
            byte.fault = w.Choice<ProgramFault>("fault", kProgramFaults, ProgramFault::LeavesBitUnchanged);
            w.Done();
            bytes.push_back(byte);
        }
        return bytes;
    }

    static ChipTraits ChipOfCodes(Fields& f, const toml::node& codes) {
        const toml::array* pair = codes.as_array();
        if (pair == nullptr || pair->size() != 2) {
            f.Fail(codes, "codes", "expected [manufacturer, device], two integers");
        }
        std::array<std::uint8_t, 2> values{};
        for (std::size_t i = 0; i < 2; ++i) {
            values[i] = static_cast<std::uint8_t>(f.IntOf(*pair->get(i), "codes", 0, 0xFF));
        }
        const auto* known = std::find_if(kSimChips.begin(), kSimChips.end(), [&](const ChipTraits& chip) {
            return chip.manufacturerId == values[0] && chip.deviceId == values[1];
        });
        // A pair of codes that no known chip has is accepted and gets generic traits, whereas an
        // unknown name is refused, since a name alone gives nothing to build a chip from.
        return known != kSimChips.end() ? *known : UnknownChipTraits(values[0], values[1]);
    }

    // Beside the scenario or in a folder below it, a regular file that is
    // no link; its size is checked before it is read.
    std::vector<std::uint8_t> ContentsFile(Fields& f, const std::string& name) const {
        // Looks at the text of the path alone, before the file system is touched. FindPlace and
        // ReadRegularFile then do the real work, and whichever of them fails leaves its reason in
        // why.
        StaysBelow(f, "contents_file", name, "the scenario's folder");
        std::string why;
        std::optional<std::vector<std::uint8_t>> bytes;
        if (const std::optional<ConfinedPlace> place = FindPlace(folder_.string(), name, why)) {
            bytes = ReadRegularFile(*place, kChipBytes, why);
        }
        if (!bytes) f.FailHere("contents_file", "cannot read \"" + name + "\": " + why);
        return *bytes;
    }

    ScriptedKey ReadKey(Fields& f, std::uint64_t& lastAtNs) {
        const toml::node& pressNode = f.Need("press");
        f.Expect(pressNode, "press", toml::node_type::string);
        const std::string press = *pressNode.value<std::string>();
        int code = -1;
        for (const auto& named : kNamedKeys) {
            if (named.name == press) code = named.value;
        }
        // No name matched, so the text must be one printable ASCII character. An accented letter
        // in UTF-8 is two bytes and fails on size; a lone byte above 0x7E fails the range test
        // whether char is signed or not.
        if (code < 0) {
            if (press.size() != 1 || press[0] < 0x20 || press[0] > 0x7E) {
                f.Fail(pressNode, "press", "\"" + press + "\" is no key: give one character, \"esc\" or \"enter\"");
            }
            code = static_cast<unsigned char>(press[0]);
        }
        const toml::node* at = f.Take("at_ms");
        const std::optional<std::string> text = f.String("after_text");
        if (at != nullptr && text) f.Fail(*at, "at_ms", "give at_ms or after_text, not both");
        // The default when neither at_ms nor after_text is given: the key waits for the position
        // prompt.
        ScriptedKey key = KeyOnText(code, std::string(kPositionPrompt));
        if (at != nullptr) {
            const auto atNs = static_cast<std::uint64_t>(f.IntOf(*at, "at_ms", 0, kMaxMs) * kNsPerMs);
            // Equal times pass, so two keys may share a moment. After a key at 500 ms, one at 300
            // ms is refused, even if keys that wait for text stand between them.
            if (atNs < lastAtNs) {
                f.Fail(*at, "at_ms", "comes before the key ahead of it, at " + std::to_string(lastAtNs / kNsPerMs) +
                                         " ms: keys are pressed in order");
            }
            lastAtNs = atNs;
            key = KeyAt(code, atNs);
        } else if (text) {
            if (text->empty()) f.FailHere("after_text", "empty: the key would never wait for anything");
            key = KeyOnText(code, *text);
        }
        f.Done();
        return key;
    }

    void ReadOutput(Fields f, Scenario& scenario) const {
        // The position key is taken only inside this block. A position without flash is therefore
        // left over, and Done refuses it.
        if (const std::optional<std::string> flash = f.String("flash")) {
            scenario.flashOutput = OutputPath(f, "flash", *flash);
            const auto& devices = scenario.setup.devices;
            std::vector<ide::IdePosition> drives;
            for (ide::IdePosition p = 0; p < positions_; ++p) {
                if (devices[p].kind == DeviceSpec::Kind::Target) drives.push_back(p);
            }
            // A position given must hold a target; one left out is filled in only if there is
            // exactly one target to choose. With none or several the error says which, so the
            // wrong chip is never written by guess.
            if (f.Has("position")) {
                scenario.flashPosition = static_cast<ide::IdePosition>(f.Int("position", 0, positions_ - 1, 0));
                if (devices[scenario.flashPosition].kind != DeviceSpec::Kind::Target) {
                    f.Fail(*f.Take("position"), "position", "no drive with the vendor flash mode there");
                }
            } else if (drives.size() == 1) {
                scenario.flashPosition = drives.front();
            } else {
                f.FailHere("flash", drives.empty() ? "no drive with the vendor flash mode has a chip to write out"
                                                   : "several drives have a chip: give output.position");
            }
        }
        if (const std::optional<std::string> trace = f.String("trace")) {
            scenario.traceOutput = OutputPath(f, "trace", *trace);
        }
        if (const std::optional<std::string> log = f.String("log")) scenario.logOutput = OutputPath(f, "log", *log);
        f.Done();
    }

    // A scenario file may come from anyone: the files it names stay below
    // its folder, and the files it writes below the directory the simulated
    // PC runs in.
    static void StaysBelow(Fields& f, std::string_view key, const std::string& path, std::string_view folder) {
        const std::filesystem::path p(path);
        // Compares whole components, so a file named "a..b" passes. "a/../b" is refused although
        // it would end up below the folder, because the path is not normalised first.
        const bool climbs = std::any_of(p.begin(), p.end(), [](const auto& part) { return part == ".."; });
        if (path.empty() || p.is_absolute() || climbs) {
            f.FailHere(key, "\"" + path + "\" must be a relative path that stays below " + std::string(folder));
        }
    }
    static std::string OutputPath(Fields& f, std::string_view key, const std::string& path) {
        StaysBelow(f, key, path, "the current directory");
        return path;
    }

    struct PortRange {
        std::uint16_t first;
        std::uint16_t count;
        std::string owner;
        bool Overlaps(std::uint16_t port, std::uint16_t ports) const {
            // Both ranges are half open, and the sums are computed as int, so a block ending at
            // 0xFFFF gives 0x10000 and does not wrap to 0. Ports 0x1F0 to 0x1F7 overlap 0x1F7 but
            // not 0x1F8.
            return port < first + count && first < port + ports;
        }
    };

    std::string file_;
    std::filesystem::path folder_;
    // The ports of the PC's timer interrupt and of the legacy pair, then of
    // each channel read.
    std::vector<PortRange> taken_{{0x20, 1, "the interrupt controller's"},
                                  {0x61, 1, "the PC's port B"},
                                  {ide::kPrimaryBase, ide::kCommandBlockPorts, "IDE #1"},
                                  {ide::kLegacyPrimary.controlPort, 1, "IDE #1"},
                                  {ide::kSecondaryBase, ide::kCommandBlockPorts, "IDE #2"},
                                  {ide::kLegacySecondary.controlPort, 1, "IDE #2"}};
    // Read replaces this once the channels are known and before anything uses it.
    int positions_ = ide::kPositionCount;
};

}  // namespace

// Turns both kinds of failure into a ScenarioRead without a scenario. A syntax error has a line
// but no key, so its key stays empty; a Refusal already carries a complete error.
ScenarioRead ReadScenario(std::string_view text, const std::string& fileName, const std::filesystem::path& folder) {
    try {
        const toml::table top = toml::parse(text, fileName);
        return {Reader(fileName, folder).Read(top), {}};
    } catch (const toml::parse_error& error) {
        return {{}, {fileName, LineOf(error.source()), {}, std::string(error.description())}};
    } catch (const Refusal& refusal) {
        return {{}, refusal.error};
    }
}

// The user names the scenario file: it is read as the program reads any
// file, a regular file only.
ScenarioRead ReadScenarioFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    const auto read = host::HostFileStore().ReadWholeFile(path.string(), kMaxScenarioBytes, bytes);
    if (read.outcome == platform::FileStore::Outcome::TooLarge) {
        return {{}, {path.string(), 0, {}, "cannot read the file: more than " + std::to_string(kMaxScenarioBytes) +
                                               " bytes"}};
    }
    if (read.outcome != platform::FileStore::Outcome::Done) {
        return {{}, {path.string(), 0, {}, "cannot read the file: " + read.reason}};
    }
    // The scenario's folder is where contents_file is looked up. A bare file name has an empty
    // parent path, the same folder RunOutputs gives FindPlace for the current directory.
    return ReadScenario(std::string(bytes.begin(), bytes.end()), path.string(), path.parent_path());
}

}  // namespace sim
