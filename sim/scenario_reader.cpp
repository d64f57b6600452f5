#include "sim/scenario_reader.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <sstream>
#include <toml++/toml.h>
#include <utility>
#include <vector>

#include "platform/keyboard.h"

namespace sim {

namespace {

// Thrown inside the reader, caught at its top: the first error ends the read.
struct Refusal {
    ScenarioError error;
};

template <class T>
struct Named {
    std::string_view name;
    T value;
};

constexpr std::string_view TypeName(toml::node_type type) {
    switch (type) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a floating-point number";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
        case toml::node_type::none: break;
    }
    return "nothing";
}

int LineOf(const toml::source_region& where) { return static_cast<int>(where.begin.line); }

// One table of the file. Its keys are taken one by one; a key that no one
// took is unknown, and Done refuses it.
class Fields {
public:
    Fields(const std::string& file, const toml::table& table, std::string path)
        : file_(file), table_(table), path_(std::move(path)) {}

    const std::string& File() const { return file_; }
    std::string PathOf(std::string_view key) const { return path_.empty() ? std::string(key) : path_ + "." + std::string(key); }
    bool Has(std::string_view key) const { return table_.contains(key); }

    [[noreturn]] void Fail(const toml::node& node, std::string_view key, std::string message) const {
        throw Refusal{{file_, LineOf(node.source()), PathOf(key), std::move(message)}};
    }
    [[noreturn]] void FailHere(std::string_view key, std::string message) const {
        throw Refusal{{file_, LineOf(table_.source()), PathOf(key), std::move(message)}};
    }

    // The node at key, taken; nullptr when the table has none.
    const toml::node* Take(std::string_view key) {
        const toml::node* node = table_.get(key);
        if (node != nullptr) taken_.emplace_back(key);
        return node;
    }
    const toml::node& Need(std::string_view key) {
        const toml::node* node = Take(key);
        if (node == nullptr) FailHere(key, "missing");
        return *node;
    }

    std::int64_t Int(std::string_view key, std::int64_t min, std::int64_t max, std::int64_t fallback) {
        const toml::node* node = Take(key);
        return node != nullptr ? IntOf(*node, key, min, max) : fallback;
    }
    std::int64_t NeedInt(std::string_view key, std::int64_t min, std::int64_t max) {
        return IntOf(Need(key), key, min, max);
    }
    std::int64_t IntOf(const toml::node& node, std::string_view key, std::int64_t min, std::int64_t max) const {
        Expect(node, key, toml::node_type::integer);
        const std::int64_t value = *node.value<std::int64_t>();
        if (value < min || value > max) {
            Fail(node, key, std::to_string(value) + " is out of range (" + std::to_string(min) + " to " +
                                std::to_string(max) + ")");
        }
        return value;
    }
    bool Bool(std::string_view key, bool fallback) {
        const toml::node* node = Take(key);
        if (node == nullptr) return fallback;
        Expect(*node, key, toml::node_type::boolean);
        return *node->value<bool>();
    }
    std::optional<std::string> String(std::string_view key) {
        const toml::node* node = Take(key);
        if (node == nullptr) return std::nullopt;
        Expect(*node, key, toml::node_type::string);
        return *node->value<std::string>();
    }
    std::string TextField(std::string_view key, std::size_t maxLength, std::string fallback) {
        const std::optional<std::string> text = String(key);
        if (!text) return fallback;
        if (text->size() > maxLength) {
            Fail(*table_.get(key), key, "\"" + *text + "\" is longer than its " + std::to_string(maxLength) +
                                            " characters");
        }
        return *text;
    }
    template <class T>
    T Choice(std::string_view key, std::span<const Named<T>> choices, T fallback) {
        const toml::node* node = Take(key);
        return node != nullptr ? ChoiceOf(*node, key, choices) : fallback;
    }
    template <class T>
    T ChoiceOf(const toml::node& node, std::string_view key, std::span<const Named<T>> choices) const {
        Expect(node, key, toml::node_type::string);
        const std::string text = *node.value<std::string>();
        for (const auto& choice : choices) {
            if (choice.name == text) return choice.value;
        }
        std::string known;
        for (const auto& choice : choices) known += (known.empty() ? "\"" : ", \"") + std::string(choice.name) + "\"";
        Fail(node, key, "\"" + text + "\" is none of " + known);
    }
    const toml::table* Table(std::string_view key) {
        const toml::node* node = Take(key);
        if (node == nullptr) return nullptr;
        Expect(*node, key, toml::node_type::table);
        return node->as_table();
    }
    // The tables of an array of tables ([[key]] in the file).
    std::vector<const toml::table*> Tables(std::string_view key) {
        const toml::node* node = Take(key);
        if (node == nullptr) return {};
        const toml::array* array = node->as_array();
        if (array == nullptr || !array->is_array_of_tables()) {
            Fail(*node, key, "expected tables ([[" + PathOf(key) + "]]), found " +
                                 std::string(TypeName(array == nullptr ? node->type() : toml::node_type::array)));
        }
        std::vector<const toml::table*> tables;
        for (const toml::node& element : *array) tables.push_back(element.as_table());
        return tables;
    }

    // Refuses the first key that nobody took, as unknown where it stands.
    void Done(std::string_view where = {}) const {
        for (const auto& [key, node] : table_) {
            if (std::find(taken_.begin(), taken_.end(), key.str()) != taken_.end()) continue;
            throw Refusal{{file_, LineOf(key.source()), PathOf(key.str()),
                           where.empty() ? "unknown key" : "unknown key " + std::string(where)}};
        }
    }

    void Expect(const toml::node& node, std::string_view key, toml::node_type type) const {
        if (node.type() != type) {
            Fail(node, key, "expected " + std::string(TypeName(type)) + ", found " + std::string(TypeName(node.type())));
        }
    }

private:
    const std::string& file_;
    const toml::table& table_;
    std::string path_;
    std::vector<std::string> taken_;
};

std::string Indexed(std::string_view key, std::size_t index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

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
constexpr std::array<Named<bool>, 2> kPacing{{
    {"real-time", true},
    {"fast", false},
}};
constexpr std::array<Named<int>, 2> kNamedKeys{{
    {"esc", platform::kKeyEsc},
    {"enter", 13},
}};

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kMaxMs = std::int64_t{24} * 3600 * 1000;  // a day of simulated time
constexpr std::int64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Reader {
public:
    Reader(std::string file, std::filesystem::path folder) : file_(std::move(file)), folder_(std::move(folder)) {}

    Scenario Read(const toml::table& top) {
        Fields fields(file_, top, "");
        Scenario scenario;
        scenario.setup.machine.pacedToRealTime = fields.Choice<bool>("pacing", kPacing, true);

        std::array<bool, ide::kPositionCount> placed{};
        const auto devices = fields.Tables("device");
        for (std::size_t i = 0; i < devices.size(); ++i) {
            Fields device(file_, *devices[i], Indexed("device", i));
            const toml::node& positionNode = device.Need("position");
            const auto position = static_cast<ide::IdePosition>(
                device.IntOf(positionNode, "position", 0, ide::kPositionCount - 1));
            if (placed[position]) device.Fail(positionNode, "position", "a second device at position " + std::to_string(position));
            placed[position] = true;
            scenario.setup.devices[position] = ReadDevice(device);
        }

        const auto keys = fields.Tables("key");
        std::uint64_t lastAtNs = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Fields key(file_, *keys[i], Indexed("key", i));
            scenario.setup.keys.push_back(ReadKey(key, lastAtNs));
        }

        if (const toml::table* output = fields.Table("output")) ReadOutput(Fields(file_, *output, "output"), scenario);
        fields.Done();
        return scenario;
    }

private:
    DeviceSpec ReadDevice(Fields& f) {
        const auto kind = f.ChoiceOf<DeviceKind>(f.Need("kind"), "kind", kDeviceKinds);
        DeviceSpec spec;
        switch (kind) {
            case DeviceKind::None:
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
        atapi.deviceType = static_cast<std::uint8_t>(f.Int("device_type", 0, 0x1F, atapi.deviceType));
        atapi.vendor = f.TextField("vendor", 8, atapi.vendor);
        atapi.product = f.TextField("product", 16, atapi.product);
        atapi.revision = f.TextField("revision", 4, atapi.revision);
        atapi.byte36 = static_cast<std::uint8_t>(f.Int("byte36", 0, 0xFF, atapi.byte36));
        atapi.inquiryLength = static_cast<std::uint32_t>(f.Int("inquiry_length", 1, 0xFFFF, atapi.inquiryLength));
        atapi.ignoresAllocationLength = f.Bool("ignores_allocation_length", atapi.ignoresAllocationLength);
        atapi.inquiryFault = f.Choice<InquiryFault>("inquiry_fault", kInquiryFaults, InquiryFault::None);
        atapi.inquiriesBeforeFault = static_cast<std::uint32_t>(f.Int("inquiry_fault_after", 0, kMaxCount, 0));
        atapi.spinDownNs = static_cast<std::uint64_t>(
            f.Int("spin_down_ms", 0, kMaxMs, static_cast<std::int64_t>(atapi.spinDownNs) / kNsPerMs) * kNsPerMs);

        if (!f.Bool("flash_mode", kind == DeviceKind::Drive)) {
            spec.kind = DeviceSpec::Kind::Atapi;
            f.Done("for a device without the vendor flash mode");
            return spec;
        }
        spec.kind = DeviceSpec::Kind::Target;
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
        if (f.Has("drops_out_after")) {
            spec = spec.DroppingOutAfter(static_cast<std::uint32_t>(f.Int("drops_out_after", 0, kMaxCount, 0)));
        }
        if (const toml::table* chip = f.Table("chip")) spec.chip = ReadChip(Fields(file_, *chip, f.PathOf("chip")));
        if (!spec.chip) spec.chip = DemoChip();
        f.Done();
        return spec;
    }

    ChipFactory ReadChip(Fields f) {
        const toml::node* name = f.Take("name");
        const toml::node* codes = f.Take("codes");
        if ((name == nullptr) == (codes == nullptr)) {
            if (name != nullptr) f.Fail(*codes, "codes", "give the chip's name or its codes, not both");
            f.FailHere("name", "missing: give the chip's name or its codes");
        }
        ChipTraits traits{};
        if (name != nullptr) {
            f.Expect(*name, "name", toml::node_type::string);
            const ChipTraits* found = FindChipTraits(*name->value<std::string>());
            if (found == nullptr) {
                std::string known;
                for (const ChipTraits& chip : kSimChips) known += (known.empty() ? "" : ", ") + std::string(chip.name);
                f.Fail(*name, "name", "no chip named \"" + *name->value<std::string>() + "\"; the chips are " + known +
                                          " (or give codes = [manufacturer, device])");
            }
            traits = *found;
        } else {
            traits = ChipOfCodes(f, *codes);
        }

        ChipOptions options;
        options.contents = f.Choice<InitialContents>("contents", kContents, InitialContents::OldFirmware);
        if (const std::optional<std::string> file = f.String("contents_file")) {
            if (f.Has("contents")) f.FailHere("contents_file", "give contents or contents_file, not both");
            options.contents = InitialContents::Given;
            options.given = ContentsFile(f, *file);
        }
        options.eraseFault = f.Choice<EraseFault>("erase", kEraseFaults, EraseFault::None);
        if (f.Has("erase_dq5_after_ms")) {
            if (options.eraseFault != EraseFault::Dq5Rises) {
                f.Fail(*f.Take("erase_dq5_after_ms"), "erase_dq5_after_ms", "only with erase = \"dq5\"");
            }
        }
        options.eraseDq5AfterNs = static_cast<std::uint64_t>(f.Int("erase_dq5_after_ms", 0, kMaxMs, 500) * kNsPerMs);
        const auto weak = f.Tables("weak_byte");
        for (std::size_t i = 0; i < weak.size(); ++i) {
            Fields w(f.File(), *weak[i], f.PathOf(Indexed("weak_byte", i)));
            WeakByte byte{};
            byte.address = static_cast<std::uint32_t>(w.NeedInt("address", 0, kChipBytes - 1));
            byte.failingAttempts = static_cast<unsigned>(w.NeedInt("failing_attempts", 1, kMaxCount));
            byte.fault = w.Choice<ProgramFault>("fault", kProgramFaults, ProgramFault::LeavesBitUnchanged);
            w.Done();
            options.weakBytes.push_back(byte);
        }
        f.Done();
        return JedecChip(traits, options);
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
        return known != kSimChips.end() ? *known : UnknownChipTraits(values[0], values[1]);
    }

    std::vector<std::uint8_t> ContentsFile(Fields& f, const std::string& name) const {
        bool ok = false;
        std::vector<std::uint8_t> bytes = ReadBytes(folder_ / name, ok);
        if (!ok) f.FailHere("contents_file", "cannot read " + (folder_ / name).string());
        if (bytes.size() > kChipBytes) {
            f.FailHere("contents_file", name + " has " + std::to_string(bytes.size()) + " bytes, more than the chip's " +
                                            std::to_string(kChipBytes));
        }
        return bytes;
    }

    ScriptedKey ReadKey(Fields& f, std::uint64_t& lastAtNs) {
        const toml::node& pressNode = f.Need("press");
        f.Expect(pressNode, "press", toml::node_type::string);
        const std::string press = *pressNode.value<std::string>();
        int code = -1;
        for (const auto& named : kNamedKeys) {
            if (named.name == press) code = named.value;
        }
        if (code < 0) {
            if (press.size() != 1 || press[0] < 0x20 || press[0] > 0x7E) {
                f.Fail(pressNode, "press", "\"" + press + "\" is no key: give one character, \"esc\" or \"enter\"");
            }
            code = static_cast<unsigned char>(press[0]);
        }
        const toml::node* at = f.Take("at_ms");
        const std::optional<std::string> text = f.String("after_text");
        if (at != nullptr && text) f.Fail(*at, "at_ms", "give at_ms or after_text, not both");
        ScriptedKey key = KeyOnText(code, std::string(kPositionPrompt));
        if (at != nullptr) {
            const auto atNs = static_cast<std::uint64_t>(f.IntOf(*at, "at_ms", 0, kMaxMs) * kNsPerMs);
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
        if (const std::optional<std::string> flash = f.String("flash")) {
            scenario.flashOutput = OutputPath(f, "flash", *flash);
            const auto& devices = scenario.setup.devices;
            std::vector<ide::IdePosition> drives;
            for (ide::IdePosition p = 0; p < ide::kPositionCount; ++p) {
                if (devices[p].kind == DeviceSpec::Kind::Target) drives.push_back(p);
            }
            if (f.Has("position")) {
                scenario.flashPosition = static_cast<ide::IdePosition>(f.Int("position", 0, ide::kPositionCount - 1, 0));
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
        f.Done();
    }

    // A scenario file may come from anyone: the files it writes stay below
    // the directory the simulated PC runs in.
    static std::string OutputPath(Fields& f, std::string_view key, const std::string& path) {
        const std::filesystem::path p(path);
        const bool climbs = std::any_of(p.begin(), p.end(), [](const auto& part) { return part == ".."; });
        if (path.empty() || p.is_absolute() || climbs) {
            f.FailHere(key, "\"" + path + "\" must be a relative path that stays below the current directory");
        }
        return path;
    }

    std::string file_;
    std::filesystem::path folder_;
};

}  // namespace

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

ScenarioRead ReadScenarioFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {{}, {path.string(), 0, {}, "cannot read the file"}};
    std::ostringstream text;
    text << in.rdbuf();
    return ReadScenario(text.str(), path.string(), path.parent_path());
}

}  // namespace sim
