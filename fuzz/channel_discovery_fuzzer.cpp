// The channel search against a system whose description comes from the
// fuzzer's bytes: /proc/ioports, and PCI functions and Plug and Play
// devices with any ids, classes, configuration bytes, resources, drivers and
// power states. Besides the sanitizers: every channel it keeps is whole
// below 0xFFFF, shares no port with another or with any claim that holds
// one, the legacy pair leads the list, and what it tells the user is
// printable text in lines of 80 columns.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ide/channel_discovery.h"
#include "ide/channel_overlap.h"
#include "ide/named_channel.h"
#include "platform/text_wrap.h"

namespace {

// The abort ends the run as a crash, which is how the fuzzer learns that this input broke a rule
// and keeps it.
[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "\n=== channel search: %s\n", what);
    std::abort();
}

// Files and links by their whole paths; a folder lists the names one level
// below it.
class FuzzedFiles final : public platform::SystemFiles {
public:
    // List relies on the sorted order: it drops a repeated name by comparing it with the last one
    // kept, and the paths below one device folder stand next to each other.
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> links;

    // A file larger than maxBytes reads as if it were missing; it is not cut to the limit.
    std::optional<std::string> Read(std::string_view path, std::size_t maxBytes) override {
        const auto it = files.find(std::string(path));
        if (it == files.end() || it->second.size() > maxBytes) return std::nullopt;
        return it->second;
    }
    // The folder must end in a slash. Without it the rest of the path starts with one, the name
    // comes out empty and nothing is listed.
    std::vector<std::string> List(std::string_view folder) override {
        std::vector<std::string> names;
        const std::string prefix = std::string(folder);
        for (const auto& [path, text] : files) {
            if (!path.starts_with(prefix)) continue;
            // "/sys/bus/pci/devices/0000:01:00.0/vendor" gives "0000:01:00.0". With no further
            // slash, find returns npos and substr stops at the end of the path.
            const std::string name = path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size());
            if (!name.empty() && (names.empty() || names.back() != name)) names.push_back(name);
        }
        return names;
    }
    std::optional<std::string> LinkName(std::string_view path) override {
        const auto it = links.find(std::string(path));
        if (it == links.end()) return std::nullopt;
        return it->second;
    }
};

// The mask keeps the wanted digits: 4 give 0xFFFF. For 16 or more, 0 - 1 wraps to all ones, which
// avoids an undefined shift by 64 bits.
std::string Hex(FuzzedDataProvider& in, unsigned digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", static_cast<int>(digits),
                  static_cast<unsigned long long>(in.ConsumeIntegral<std::uint64_t>()) &
                      ((digits >= 16 ? 0 : 1ULL << (4 * digits)) - 1));
    return text;
}

// The fixed ids and class prefix come up on a coin toss, since a random 16-bit id would match one
// value in 65536. The index must be a single digit to keep the bus number at two.
void AddPciFunction(FuzzedDataProvider& in, FuzzedFiles& fs, int index) {
    const std::string folder = "/sys/bus/pci/devices/0000:0" + std::to_string(index) + ":00.0/";
    fs.files[folder + "vendor"] = in.ConsumeBool() ? "0x1283" : Hex(in, 4);
    fs.files[folder + "device"] = in.ConsumeBool() ? "0x8212" : Hex(in, 4);
    fs.files[folder + "class"] = in.ConsumeBool() ? "0x0101" + Hex(in, 2).substr(2) : Hex(in, 6);
    fs.files[folder + "config"] = in.ConsumeRandomLengthString(300);
    std::string resource;
    for (int bar = 0; bar < 6; ++bar) {
        const std::uint16_t start = in.ConsumeIntegral<std::uint16_t>();
        // The end is summed in 32 bits, so a range can run past the last port: at most 0xFFFF +
        // 0x20000 = 0x2FFFF.
        const std::uint32_t size = in.ConsumeIntegralInRange<std::uint32_t>(0, 0x20000);
        char line[80];
        std::snprintf(line, sizeof line, "0x%016llx 0x%016llx 0x%016llx\n", static_cast<unsigned long long>(start),
                      static_cast<unsigned long long>(start + size), in.ConsumeBool() ? 0x40101ULL : 0x40200ULL);
        resource += line;
    }
    fs.files[folder + "resource"] = in.ConsumeBool() ? resource : in.ConsumeRandomLengthString(200);
    if (in.ConsumeBool()) fs.files[folder + "power_state"] = in.ConsumeBool() ? "D0\n" : in.ConsumeRandomLengthString(8);
    if (in.ConsumeBool()) fs.links[folder + "driver"] = in.ConsumeRandomLengthString(20);
}

// A name drawn twice overwrites the first device's id and resources; its driver link stays unless
// a new one is drawn.
void AddPnpDevice(FuzzedDataProvider& in, FuzzedFiles& fs) {
    const std::string folder = "/sys/bus/pnp/devices/" + in.ConsumeRandomLengthString(12) + "/";
    // The fixed part has 21 characters, so the search starts at the name: "00:01" makes a folder
    // of 27, whose first slash from there is the final one, at 26.
    if (folder.find('/', 21) != folder.size() - 1) return;  // a name with a slash is no device
    fs.files[folder + "id"] = in.ConsumeBool() ? "PNP0600\n" : in.ConsumeRandomLengthString(20);
    std::string resources = "state = active\n";
    for (int range = in.ConsumeIntegralInRange(0, 3); range > 0; --range) {
        // Starts reach 0x10010 and ends 0x10020, so a range can cross 0xFFFF or lie wholly above
        // it.
        const std::uint32_t start = in.ConsumeIntegralInRange<std::uint32_t>(0, 0x10010);
        char line[48];
        std::snprintf(line, sizeof line, "io 0x%x-0x%x\n", start, start + in.ConsumeIntegralInRange(0u, 16u));
        resources += line;
    }
    fs.files[folder + "resources"] = in.ConsumeBool() ? resources : in.ConsumeRandomLengthString(120);
    if (in.ConsumeBool()) fs.links[folder + "driver"] = in.ConsumeRandomLengthString(20);
}

void ExpectShownText(const std::string& text) {
    for (char c : text) {
        // Bytes from 0x80 up fail either way: they are negative where char is signed and above '~'
        // where it is not.
        if (c != '\n' && (c < ' ' || c > '~')) Broken("an unprintable byte reaches the terminal");
    }
    std::size_t column = 0;
    for (char c : text) {
        column = c == '\n' ? 0 : column + 1;
        if (column > platform::kConsoleColumns) Broken("a line is wider than the console");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzedFiles fs;
    for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i) AddPciFunction(in, fs, i);
    for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) AddPnpDevice(in, fs);
    std::vector<ide::IdeChannel> named;
    // As the command line takes them: parsed, and refused where they clash.
    for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%x,0x%x", in.ConsumeIntegral<std::uint16_t>(),
                      in.ConsumeIntegral<std::uint16_t>());
        const ide::NamedChannelParse parsed = ide::ParseNamedChannel(text);
        // Tested against those accepted so far, so the search gets named channels that do not
        // clash with one another.
        if (parsed.channel && ide::NamedChannelClash(*parsed.channel, named).empty()) named.push_back(*parsed.channel);
    }
    // This must be the last draw: it uses up the input, and later draws would give fixed values.
    const std::string ioports = in.ConsumeRemainingBytesAsString();
    const ide::PortClaims claims = ide::PortClaims::Parse(ioports);
    const ide::DiscoveredChannels found = ide::DiscoverChannels(fs, claims, named);

    const ide::ChannelList& list = found.channels;
    // The count is tested first, so that the two entries are read only when they exist.
    if (list.Count() < 2 || !(list[0] == ide::kLegacyPrimary) || !(list[1] == ide::kLegacySecondary)) {
        Broken("the legacy pair does not lead the list");
    }
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const ide::IdeChannel& channel = list[i];
        if (channel.commandBase > 0xFFFF - (ide::kCommandBlockPorts - 1)) Broken("a command block past 0xFFFF");
        if (ide::InCommandBlock(channel.controlPort, channel)) Broken("a control port inside its command block");
        for (std::size_t j = 0; j < i; ++j) {
            if (ide::Overlaps(channel, list[j])) Broken("two channels share a port");
        }
        // The legacy pair is exempt: it stays listed even where a claim holds its ports.
        if (i >= 2 && claims.HolderOf(channel)) Broken("a channel with a held port is kept");
    }
    ExpectShownText(found.Notice());
    ExpectShownText(found.UnreachableDriveAdvice());
    ExpectShownText(found.namedChannelRefusal);
    return 0;
}
