// Scenario files: what a good one builds, and how a broken one is refused,
// naming the file, the line and the key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/pc.h"
#include "sim/scenario_reader.h"

namespace {

// Reads a scenario from memory. "bench.toml" is only the name that errors start with, and no such
// file is opened. A contents_file is looked up below folder, so tests that use one pass a
// ScenarioFolder's path.
sim::ScenarioRead Read(std::string_view text, const std::filesystem::path& folder = ".") {
    return sim::ReadScenario(text, "bench.toml", folder);
}

// A scenario's folder with what a contents_file may name: a good file, one
// a byte too large, a folder, a FIFO and links, one of them out of it.
class ScenarioFolder {
public:
    ScenarioFolder() {
        // mkdtemp writes the folder's real name over the six X, so it needs a string of its own
        // that it may change.
        std::string pattern = (std::filesystem::temp_directory_path() / "scenario-reader-XXXXXX").string();
        // Leaves root_ empty when no folder could be made, which the destructor takes as nothing
        // to remove.
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        const std::filesystem::path folder = Path();
        // Makes the scenario's folder on the way to sub, so the files below can be created in
        // either.
        std::filesystem::create_directories(folder / "sub");
        // Each stream is a temporary that closes at the end of its line, so the files are complete
        // before a test reads them.
        std::ofstream(folder / "sub" / "old.bin", std::ios::binary) << "\x12\x34\x56";
        std::ofstream(root_ / "outside.bin", std::ios::binary) << "outside";
        // 131073 bytes, one more than the chip holds: the smallest size that must be refused.
        std::ofstream(folder / "big.bin", std::ios::binary) << std::string(sim::kChipBytes + 1, '\0');
        ::mkfifo((folder / "pipe").c_str(), 0600);
        // The target counts from the link's own folder and is the good file. So when the link is
        // refused, it is for being a link and not for what it leads to.
        std::filesystem::create_symlink("sub/old.bin", folder / "link.bin");
        // Leads to the folder above the scenario without a ".." in the path, so a check of the
        // path's text alone would let up/outside.bin through.
        std::filesystem::create_directory_symlink(root_, folder / "up");
    }
    // The form with an error code is used so that a failed removal does not throw out of a
    // destructor. remove_all removes the links themselves and does not follow them, so up does not
    // lead it round.
    ~ScenarioFolder() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    // The scenario's folder, with a file beside it that it must not reach.
    std::filesystem::path Path() const { return root_ / "scenario"; }

private:
    std::filesystem::path root_;
};


TEST(ScenarioReader, BuildsThePcItDescribes) {
    // The devices are given out of order, 1, 0 and 3, and position 2 is left out, so that the
    // checks can tell the order in the file from the position.
    const auto read = Read(R"(
pacing = "fast"

[[device]]
position = 1
kind = "none"
reads = 0x7F

[[device]]
position = 0
kind = "ata-disk"

[[device]]
position = 3
kind = "drive"
revision = "73XV"
inquiry_length = 40
inquiry_fault = "busy"
inquiry_fault_after = 1
ignores_flash_entry = 2
drops_out_after = 500

[device.chip]
codes = [0xC2, 0x18]
contents = "erased"
erase = "dq5"
erase_dq5_after_ms = 20

[[device.chip.weak_byte]]
address = 0x1FFFF
failing_attempts = 3
fault = "dq5"

[[key]]
press = "a"
at_ms = 1500

[[key]]
press = "esc"
after_text = "Retry"

[[key]]
press = "3"

[output]
flash = "out/flash.bin"
trace = "trace.txt"
log = "service.log"
)");
    // The checks below go through the scenario, which a refused file does not have, so the test
    // stops here and shows why it was refused.
    ASSERT_TRUE(read.scenario) << read.error.Describe();
    const sim::Scenario& s = *read.scenario;
    EXPECT_FALSE(s.setup.machine.pacedToRealTime);

    const auto& devices = s.setup.devices;
    // The vector is indexed by position: the disk is at 0, though the file names it second.
    // Position 2, which the file never mentions, is absent as well.
    EXPECT_EQ(devices[0].kind, sim::DeviceSpec::Kind::AtaDisk);
    EXPECT_EQ(devices[1].kind, sim::DeviceSpec::Kind::Absent);
    // What a read of the empty position gives, kept with the absent device: "none" is a device
    // entry with a setting of its own.
    EXPECT_EQ(devices[1].absentReads, 0x7F);
    EXPECT_EQ(devices[2].kind, sim::DeviceSpec::Kind::Absent);
    const sim::DeviceSpec& drive = devices[3];
    ASSERT_EQ(drive.kind, sim::DeviceSpec::Kind::Target);
    // What the file leaves out is the target drive's own.
    EXPECT_EQ(drive.atapi.vendor, "ATAPI-CD");
    EXPECT_EQ(drive.atapi.product, "ROM-DRIVE-73KV  ");
    EXPECT_EQ(drive.atapi.revision, "73XV");
    EXPECT_EQ(drive.atapi.inquiryLength, 40u);
    EXPECT_EQ(drive.atapi.inquiryFault, sim::InquiryFault::StaysBusy);
    // The number of inquiries answered before the drive stays busy: the first succeeds.
    EXPECT_EQ(drive.atapi.inquiriesBeforeFault, 1u);
    EXPECT_EQ(drive.flash.ignoredEntries, 2u);
    EXPECT_EQ(drive.flash.dropsOutAfter, 500u);

    // The codes of a known chip make that chip, with the file's faults.
    sim::Machine machine;
    // The spec holds a function that builds the chip for a given machine, not a chip. The machine
    // is declared first so that it outlives the chip made for it.
    const auto chip = drive.chip(machine);
    // A cast to a reference throws if the chip is of another class, which fails the test before
    // its traits are read.
    auto& jedec = dynamic_cast<sim::JedecFlashChip&>(*chip);
    EXPECT_EQ(jedec.Traits().name, "MX29F001T/B");
    EXPECT_EQ(jedec.Contents()[0], 0xFF);

    ASSERT_EQ(s.setup.keys.size(), 3u);
    EXPECT_EQ(s.setup.keys[0].key, 'a');
    // The file gives milliseconds and the setup holds nanoseconds: 1500 times 1,000,000.
    EXPECT_EQ(s.setup.keys[0].atNs, 1'500'000'000u);
    // The key's code for "esc", while a single character such as "a" stands for itself.
    EXPECT_EQ(s.setup.keys[1].key, 27);
    EXPECT_EQ(s.setup.keys[1].afterText, "Retry");
    EXPECT_EQ(s.setup.keys[2].afterText, sim::kPositionPrompt);  // neither time nor text: at the prompt

    EXPECT_EQ(s.flashOutput, "out/flash.bin");
    // Not given in the file: it is the position of the one drive there with a flash mode, whose
    // chip the flash output is taken from.
    EXPECT_EQ(s.flashPosition, 3);
    EXPECT_EQ(s.traceOutput, "trace.txt");
    EXPECT_EQ(s.logOutput, "service.log");
}

TEST(ScenarioReader, AnyAtapiDeviceWithTheFlashModeHasAChip) {
    // Without a [device.chip] table the device gets the default chip, the AT49F001NT checked
    // below. The flash mode has to be asked for here, while kind "drive" brings it along.
    const auto read = Read("[[device]]\nposition = 1\nkind = \"atapi\"\nvendor = \"OTHER\"\nflash_mode = true\n");
    ASSERT_TRUE(read.scenario) << read.error.Describe();
    sim::Pc pc(read.scenario->setup);
    EXPECT_EQ(pc.Drive(1).Atapi().Profile().vendor, "OTHER");
    EXPECT_EQ(pc.ChipAs<sim::JedecFlashChip>(1).Traits().name, "AT49F001NT");
}

TEST(ScenarioReader, AnEmptyFileIsAnEmptyPcPacedToRealTime) {
    const auto read = Read("");
    ASSERT_TRUE(read.scenario) << read.error.Describe();
    for (const auto& device : read.scenario->setup.devices) EXPECT_EQ(device.kind, sim::DeviceSpec::Kind::Absent);
    // The default is real time, and only pacing = "fast" turns it off.
    EXPECT_TRUE(read.scenario->setup.machine.pacedToRealTime);
    EXPECT_TRUE(read.scenario->setup.keys.empty());
}

TEST(ScenarioReader, ChipContentsComeFromAFileBelowTheScenario) {
    // Must stay in scope until the chip is made below, as its destructor deletes the file named in
    // the scenario.
    const ScenarioFolder folder;
    const auto read = Read(R"(
[[device]]
position = 2
kind = "drive"
[device.chip]
name = "SST39SF010"
contents_file = "sub/old.bin"
)",
                           folder.Path());
    ASSERT_TRUE(read.scenario) << read.error.Describe();
    sim::Machine machine;
    const auto chip = read.scenario->setup.devices[2].chip(machine);
    const auto& contents = dynamic_cast<sim::JedecFlashChip&>(*chip).Contents();
    EXPECT_EQ(contents[0], 0x12);
    EXPECT_EQ(contents[2], 0x56);
    // The file has 3 bytes and the chip 131072: a shorter file is accepted, and the rest of the
    // chip reads as erased.
    EXPECT_EQ(contents[3], 0xFF);
}

// The part is sold as a top- and a bottom-boot version with one pair of codes.
TEST(ScenarioReader, EachNameOfAChipMakesIt) {
    for (const char* name : {"MX29F001T/B", "MX29F001T", "MX29F001B"}) {
        const auto read = Read(std::string("[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\nname = \"") +
                               name + "\"\n");
        ASSERT_TRUE(read.scenario) << name << ": " << read.error.Describe();
        sim::Machine machine;
        const auto chip = read.scenario->setup.devices[2].chip(machine);
        // All three names lead to the same part, so the chip made reports the combined name
        // whichever one the file used.
        EXPECT_EQ(dynamic_cast<sim::JedecFlashChip&>(*chip).Traits().name, "MX29F001T/B") << name;
    }
}

// A file's text may hold anything; what is shown of it is printable.
TEST(ScenarioReader, ARefusalShowsOnlyPrintableText) {
    // The doubled backslash leaves the escape for the TOML reader, which turns it into a single
    // byte. The value is then ESC, "[2J" and BEL, 5 characters where a revision has 4.
    const auto value = Read("[[device]]\nposition = 2\nkind = \"drive\"\nrevision = \"\\u001b[2J\\u0007\"\n");
    ASSERT_FALSE(value.scenario);
    // The error keeps the bytes as they came, and the replacing happens in Describe. Code that
    // prints message itself would send the control characters to the terminal.
    EXPECT_NE(value.error.message.find("\x1b[2J\a"), std::string::npos) << "kept as it was for the reader";
    // Each byte that is not printable becomes one question mark, so the length stays the same.
    EXPECT_EQ(value.error.Describe(), "bench.toml:4: device[0].revision: \"?[2J?\" is longer than its 4 characters");

    // Here the text is the key and not the value. Keys come from the file too, so they are shown
    // by the same rule.
    const auto key = Read("\"\\u001b]0;title\\u0007\" = 1\n");
    ASSERT_FALSE(key.scenario);
    EXPECT_EQ(key.error.Describe(), "bench.toml:1: ?]0;title?: unknown key");

    const auto file = sim::ReadScenarioFile("no/such/\x1b[31m\xC3\xA9.toml");
    ASSERT_FALSE(file.scenario);
    // The name of the file itself is treated alike. The accented letter is two bytes in UTF-8 and
    // so gives two marks. No line number follows the name, since nothing was read.
    EXPECT_EQ(file.error.Describe(), "no/such/?[31m??.toml: cannot read the file: No such file or directory");
}

// One faulty scenario and the error it must give. Each text should have a single fault apart from
// the cases about which of two is reported first, or the expected line would depend on the order
// of the checks.
struct Broken {
    const char* what;
    std::string text;
    // Counted from 1. For a key that is missing it is the line of the table's header: a device
    // without a position is reported at its [[device]] line, 1, and a chip without name or codes
    // at [device.chip], 4.
    int line;
    // The full path with indexes from 0, such as device[0].chip.weak_byte[0].address. It is empty
    // when the text is not TOML, as there is no key to name yet.
    const char* key;
    // An empty text is found in every message, so the case that is not TOML does not pin the
    // parser's wording.
    const char* message;  // a part of it
};
// GoogleTest finds this by the parameter's type and prints the case's name with it, instead of the
// raw bytes of the struct.
void PrintTo(const Broken& broken, std::ostream* out) { *out << broken.what; }

std::string ChipWithContents(const std::string& file) {
    return "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\nname = \"A290011\"\ncontents_file = \"" + file +
           "\"\n";
}

class BrokenScenario : public ::testing::TestWithParam<Broken> {
protected:
    // GoogleTest makes a new fixture for every case, so each gets a folder of its own and cases
    // run in parallel do not meet. Most cases do not use it.
    const ScenarioFolder folder_;
};

TEST_P(BrokenScenario, IsRefusedNamingFileLineAndKey) {
    const Broken& b = GetParam();
    const auto read = Read(b.text, folder_.Path());
    // Stops before the error is looked at, since a file that was accepted has none.
    ASSERT_FALSE(read.scenario) << b.what;
    EXPECT_EQ(read.error.file, "bench.toml");
    EXPECT_EQ(read.error.line, b.line) << read.error.Describe();
    EXPECT_EQ(read.error.key, b.key) << read.error.Describe();
    EXPECT_NE(read.error.message.find(b.message), std::string::npos) << read.error.Describe();
    // rfind with position 0 looks only at the start, so this asks whether the text begins with,
    // for example, "bench.toml:6: ".
    EXPECT_EQ(read.error.Describe().rfind("bench.toml:" + std::to_string(b.line) + ": ", 0), 0u)
        << read.error.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    , BrokenScenario,
    ::testing::Values(
        Broken{"not TOML", "pacing = \n", 1, "", ""},
        Broken{"unknown top-level key", "pacing = \"fast\"\nspeed = 3\n", 2, "speed", "unknown key"},
        Broken{"misspelt required key", "[[device]]\npostion = 2\nkind = \"drive\"\n", 2, "device[0].postion",
               "unknown key; did you mean \"position\"?"},
        Broken{"misspelt chip name key",
               "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\nnmae = \"A290011\"\n", 5,
               "device[0].chip.nmae", "unknown key; did you mean \"name\"?"},
        Broken{"misspelt key before a wrong value", "[[key]]\npress = \"F1\"\nat_mss = 5\n", 3, "key[0].at_mss",
               "unknown key; did you mean \"at_ms\"?"},
        Broken{"misspelt pacing", "pacing = \"quick\"\n", 1, "pacing", "\"quick\" is none of \"real-time\", \"fast\""},
        Broken{"position 4", "[[device]]\nposition = 4\nkind = \"ata-disk\"\n", 2, "device[0].position",
               "4 is out of range (0 to 3)"},
        Broken{"position past the channels'",
               "[[channel]]\nkind = \"isa\"\ncommand_block = 0x1E8\ncontrol = 0x3EE\n"
               "[[device]]\nposition = 6\nkind = \"ata-disk\"\n",
               6, "device[0].position", "6 is out of range (0 to 5)"},
        Broken{"channel of no kind", "[[channel]]\nkind = \"vlb\"\ncommand_block = 0x1E8\ncontrol = 0x3EE\n", 2,
               "channel[0].kind", "\"vlb\" is none of \"pci\", \"pnp\", \"isa\""},
        Broken{"control port in the command block",
               "[[channel]]\nkind = \"isa\"\ncommand_block = 0x1E8\ncontrol = 0x1EF\n", 4, "channel[0].control",
               "inside the channel's own command block"},
        Broken{"command block past the last port",
               "[[channel]]\nkind = \"isa\"\ncommand_block = 0xFFF9\ncontrol = 0x3EE\n", 3,
               "channel[0].command_block", "65529 is out of range (0 to 65528)"},
        Broken{"channel over the legacy pair",
               "[[channel]]\nkind = \"pnp\"\ncommand_block = 0x1F4\ncontrol = 0x3EE\n", 3,
               "channel[0].command_block", "overlaps IDE #1"},
        Broken{"control port of another channel",
               "[[channel]]\nkind = \"pci\"\ncommand_block = 0xD000\ncontrol = 0xD00A\n"
               "[[channel]]\nkind = \"pci\"\nnumber = 2\ncommand_block = 0xD010\ncontrol = 0xD00A\n",
               9, "channel[1].control", "is a port of channel[0]"},
        Broken{"a PCI function's channel twice",
               "[[channel]]\nkind = \"pci\"\ncommand_block = 0xD000\ncontrol = 0xD00A\n"
               "[[channel]]\nkind = \"pci\"\ncommand_block = 0xD010\ncontrol = 0xD01A\n",
               5, "channel[1].number", "a second channel #1 of 0000:03:00.0"},
        Broken{"a function's ids on its second channel",
               "[[channel]]\nkind = \"pci\"\ncommand_block = 0xD000\ncontrol = 0xD00A\n"
               "[[channel]]\nkind = \"pci\"\nnumber = 2\nvendor = 0x1283\ncommand_block = 0xD010\ncontrol = 0xD01A\n",
               8, "channel[1].vendor", "give the function's keys with its first channel"},
        Broken{"PnP id on a PCI channel",
               "[[channel]]\nkind = \"pci\"\ncommand_block = 0xD000\ncontrol = 0xD00A\nid = \"PNP0600\"\n", 5,
               "channel[0].id", "unknown key for a channel of kind \"pci\""},
        Broken{"position as text", "[[device]]\nposition = \"2\"\nkind = \"ata-disk\"\n", 2, "device[0].position",
               "expected an integer, found a string"},
        Broken{"no position", "[[device]]\nkind = \"ata-disk\"\n", 1, "device[0].position", "missing"},
        Broken{"two devices at one position",
               "[[device]]\nposition = 1\nkind = \"ata-disk\"\n[[device]]\nposition = 1\nkind = \"drive\"\n", 5,
               "device[1].position", "a second device at position 1"},
        Broken{"unknown kind", "[[device]]\nposition = 0\nkind = \"cdrom\"\n", 3, "device[0].kind",
               "\"cdrom\" is none of \"none\", \"ata-disk\", \"atapi\", \"drive\""},
        Broken{"chip on an ATA disk", "[[device]]\nposition = 0\nkind = \"ata-disk\"\nchip = { name = \"A290011\" }\n",
               4, "device[0].chip", "unknown key for a device of kind \"ata-disk\""},
        Broken{"flash fault without flash mode",
               "[[device]]\nposition = 0\nkind = \"atapi\"\ndrops_out_after = 3\n", 4, "device[0].drops_out_after",
               "without the vendor flash mode"},
        Broken{"revision too long", "[[device]]\nposition = 2\nkind = \"drive\"\nrevision = \"73KV1\"\n", 4,
               "device[0].revision", "longer than its 4 characters"},
        Broken{"chip that does not exist", "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\nname = \"29F040\"\n",
               5, "device[0].chip.name", "no chip named \"29F040\"; the chips are W29EE011P, "},
        Broken{"chip by name and codes",
               "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\nname = \"A290011\"\ncodes = [1, 2]\n", 6,
               "device[0].chip.codes", "not both"},
        Broken{"chip without name or codes",
               "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\ncontents = \"erased\"\n", 4,
               "device[0].chip.name", "missing: give the chip's name or its codes"},
        Broken{"flash entry fault as text",
               "[[device]]\nposition = 2\nkind = \"drive\"\nignores_flash_entry = \"yes\"\n", 4,
               "device[0].ignores_flash_entry", "expected a boolean (every entry) or an integer"},
        Broken{"one code", "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\ncodes = [0x37]\n", 5,
               "device[0].chip.codes", "two integers"},
        Broken{"code over a byte", "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\ncodes = [0x37, 256]\n",
               5, "device[0].chip.codes", "256 is out of range (0 to 255)"},
        Broken{"weak byte outside the chip",
               "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\nname = \"A290011\"\n"
               "[[device.chip.weak_byte]]\naddress = 0x20000\nfailing_attempts = 1\n",
               7, "device[0].chip.weak_byte[0].address", "131072 is out of range (0 to 131071)"},
        Broken{"DQ5 time without the DQ5 fault",
               "[[device]]\nposition = 2\nkind = \"drive\"\n[device.chip]\nname = \"A290011\"\n"
               "erase_dq5_after_ms = 5\n",
               6, "device[0].chip.erase_dq5_after_ms", "only with erase = \"dq5\""},
        Broken{"missing contents file", ChipWithContents("missing.bin"), 6, "device[0].chip.contents_file",
               "cannot read \"missing.bin\": No such file or directory"},
        Broken{"contents file that is a folder", ChipWithContents("sub"), 6, "device[0].chip.contents_file",
               "cannot read \"sub\": it is a folder"},
        Broken{"contents file that is a FIFO", ChipWithContents("pipe"), 6, "device[0].chip.contents_file",
               "cannot read \"pipe\": it is not a regular file"},
        Broken{"contents file over the chip's size", ChipWithContents("big.bin"), 6, "device[0].chip.contents_file",
               "cannot read \"big.bin\": it has 131073 bytes, more than 131072"},
        Broken{"contents file that is a link", ChipWithContents("link.bin"), 6, "device[0].chip.contents_file",
               "cannot read \"link.bin\": it is a symbolic link"},
        Broken{"contents file through a linked folder", ChipWithContents("up/outside.bin"), 6,
               "device[0].chip.contents_file", "cannot read \"up/outside.bin\": up is a symbolic link or no folder"},
        Broken{"contents file above the scenario", ChipWithContents("../outside.bin"), 6,
               "device[0].chip.contents_file", "must be a relative path that stays below the scenario's folder"},
        Broken{"contents file by absolute path", ChipWithContents("/dev/zero"), 6, "device[0].chip.contents_file",
               "must be a relative path that stays below the scenario's folder"},
        Broken{"key that is no key", "[[key]]\npress = \"F1\"\n", 2, "key[0].press", "\"F1\" is no key"},
        Broken{"key with time and text", "[[key]]\npress = \"2\"\nat_ms = 5\nafter_text = \"x\"\n", 3, "key[0].at_ms",
               "not both"},
        Broken{"key earlier than the key before it",
               "[[key]]\npress = \"2\"\nat_ms = 500\n[[key]]\npress = \"3\"\nat_ms = 100\n", 6, "key[1].at_ms",
               "comes before the key ahead of it"},
        Broken{"key waiting for no text", "[[key]]\npress = \"2\"\nafter_text = \"\"\n", 3, "key[0].after_text",
               "never wait for anything"},
        Broken{"keys not as tables", "key = \"2\"\n", 1, "key", "expected tables ([[key]]), found a string"},
        Broken{"flash output without a drive", "[output]\nflash = \"flash.bin\"\n", 2, "output.flash",
               "no drive with the vendor flash mode"},
        Broken{"output outside the directory",
               "[[device]]\nposition = 2\nkind = \"drive\"\n[output]\nflash = \"../flash.bin\"\n", 5, "output.flash",
               "must be a relative path"},
        Broken{"absolute trace path", "[output]\ntrace = \"/tmp/trace.txt\"\n", 2, "output.trace",
               "must be a relative path"},
        Broken{"log outside the directory", "[output]\nlog = \"../shop.log\"\n", 2, "output.log",
               "must be a relative path"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a test's name: "position 4"
        // becomes position_4. Names must also be unique, so two cases must not differ in spaces or
        // punctuation alone.
        std::string name = info.param.what;
        // isalnum is undefined for a negative value, which a plain char may have, hence the cast.
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                        '_');
        return name;
    });

// Only a regular file is a scenario: a folder is no empty PC, and a FIFO
// is not waited for.
TEST(ScenarioReader, AFileThatCannotBeReadIsNamed) {
    // Keeps the folder and the FIFO in place until the loop is done.
    const ScenarioFolder scenarioFolder;
    const std::string folder = scenarioFolder.Path().string();
    for (const auto& [file, why] : std::vector<std::pair<std::string, std::string>>{
             {"no/such/scenario.toml", "No such file or directory"},
             {folder + "/sub", "it is a folder, not a regular file"},
             {folder + "/pipe", "it is a FIFO (a named pipe), not a regular file"}}) {
        // Opening a FIFO for reading waits for a writer, and here there is none. If the kind of
        // file were not checked first, this test would hang rather than fail.
        const auto read = sim::ReadScenarioFile(file);
        ASSERT_FALSE(read.scenario) << file;
        // The whole text is compared, so it also shows that no line number and no key appear when
        // the file itself is at fault.
        EXPECT_EQ(read.error.Describe(), file + ": cannot read the file: " + why);
    }
}

}  // namespace
