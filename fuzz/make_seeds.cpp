// Writes the seed corpus of the fuzz targets: the runs of the tests' fault
// cases, one file each, into <directory>/<target>/. Deterministic, so that
// a short run from these seeds is the same run everywhere.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "flash/chip_erase.h"
#include "flash/chip_identification.h"
#include "flash/chunk_programming.h"
#include "flash/flash_chip_table.h"
#include "fuzz/world_spec.h"
#include "ide/ide_device.h"
#include "sim/jedec_flash_chip.h"
#include "sim/pc.h"
#include "timing/tick_countdown.h"

namespace {

using fuzz::DeviceChoice;
using fuzz::WorldSpec;

// Only the kind and the chip are set. The rest keeps DeviceChoice's defaults, so a seed states
// just the fields it changes.
DeviceChoice Target(std::uint8_t chip = 3) {
    DeviceChoice d;
    d.kind = DeviceChoice::Target;
    d.chip = chip;
    return d;
}

DeviceChoice Disk() {
    DeviceChoice d;
    d.kind = DeviceChoice::AtaDisk;
    return d;
}

// The ordinary world: the target drive at IDE #2 master, a disk at IDE #1
// master, and the user pressing 2 at the prompt.
constexpr std::uint8_t kAtPrompt = 0x40;

// The index into devices is the position the user picks by its digit: the target sits at index 2
// and the key is '2'. A seed that moves the target has to change the key with it, as
// pass_on_pci_card does with index 4 and '4'. keyCount has to cover the entries of keys that are
// filled.
WorldSpec Ordinary(std::uint8_t chip = 3) {
    WorldSpec spec;
    spec.devices[0] = Disk();
    spec.devices[2] = Target(chip);
    spec.keyCount = 1;
    // The flag and the delay share one byte: 0x40 | 5 is 0x45. A delay that reached into the
    // flag's bit would be lost in it.
    spec.keys[0] = {kAtPrompt | 5, '2'};
    return spec;
}

// The spec comes in by value, so the change works on a private copy and the seeds can't affect
// each other.
WorldSpec With(WorldSpec spec, const std::function<void(WorldSpec&)>& change) {
    change(spec);
    return spec;
}

// The injected bytes have to follow the serialized spec, because they are what is left over once
// the spec has been read. They are in ReadInjector's five-byte events, low byte first: 10 00 03 58
// 00 gives from = 16 and until = 16 + 1 + 3 = 20, so reads 16 to 19 return 0x0058, counting the
// first read as 1. The next event, 40 00 00 FF FF, starts at 20 + 64 and changes read 84 alone to
// 0xFFFF.
std::vector<std::uint8_t> Bytes(WorldSpec spec, const std::vector<std::uint8_t>& injected = {}) {
    std::vector<std::uint8_t> bytes;
    fuzz::SpecWriter writer{bytes};
    fuzz::Serialize(writer, spec);
    bytes.insert(bytes.end(), injected.begin(), injected.end());
    return bytes;
}

// The name becomes a file name in the target's directory. It has to be unique within its list,
// since a second seed of the same name would overwrite the first, and it must not hold a path
// separator.
struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Nearly every entry is the ordinary world with one or a few fields changed, so the name says what
// sets the run apart. A new fault case belongs here as one more entry, built through With so that
// the base stays the same.
std::vector<Seed> WholeProgramSeeds() {
    std::vector<Seed> seeds = {
        {"pass_byte_program", Bytes(Ordinary())},
        // The drive on a PCI card's channel, then on a sound card's: keys 4 and 6.
        {"pass_on_pci_card", Bytes(With(Ordinary(), [](WorldSpec& s) {
             // Clearing index 2 takes the ordinary target away, which leaves the one at index 4 as
             // the only target drive.
             s.channels = 1;
             s.devices[2] = {};
             s.devices[4] = Target(3);
             s.keys[0].key = '4';
         }))},
        {"pass_on_sound_card", Bytes(With(Ordinary(), [](WorldSpec& s) {
             // Here the target at index 2 stays, so the world holds two target drives with
             // different chips, and the key alone decides which one is used.
             s.channels = 2;
             s.devices[6] = Target(0);
             s.keys[0].key = '6';
         }))},
        {"pass_page_write_large_banners", Bytes(With(Ordinary(0), [](WorldSpec& s) { s.arguments = 1; }))},
        {"pass_every_chip_mode_2", Bytes(With(Ordinary(2), [](WorldSpec& s) { s.imageSize = 5; }))},
        {"pass_at49_fixed_erase", Bytes(Ordinary(4))},
        {"pass_a290011", Bytes(Ordinary(6))},
        {"pass_pdt29c010l", Bytes(Ordinary(7))},
        {"pass_at29c010a", Bytes(Ordinary(1))},
        {"pass_sst29ee010", Bytes(Ordinary(5))},
        {"wrong_model", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].model = 3; }))},
        {"wrong_model_case", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].model = 2; }))},
        {"wrong_version", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].revision = 2; }))},
        {"three_character_version", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].revision = 4; }))},
        {"esc_at_prompt", Bytes(With(Ordinary(), [](WorldSpec& s) { s.keys[0].key = 27; }))},
        {"end_of_input_at_prompt", Bytes(With(Ordinary(), [](WorldSpec& s) { s.keyCount = 0; }))},
        {"empty_position_chosen", Bytes(With(Ordinary(), [](WorldSpec& s) { s.keys[0].key = '1'; }))},
        {"other_keys_then_choice", Bytes(With(Ordinary(),
                                              [](WorldSpec& s) {
                                                  // keyCount goes from 1 to 4 together with the
                                                  // entries. The first three keys are not the choice,
                                                  // and the run goes on only with the '2' at the end.
                                                  s.keyCount = 4;
                                                  s.keys[0] = {kAtPrompt | 1, 'a'};
                                                  s.keys[1] = {kAtPrompt | 0x81, 0};
                                                  s.keys[2] = {kAtPrompt | 1, '4'};
                                                  s.keys[3] = {kAtPrompt | 1, '2'};
                                              }))},
        {"unknown_chip", Bytes(With(Ordinary(8),
                                    [](WorldSpec& s) {
                                        // Chip 8 is used by no other seed, and it is the one
                                        // choice here that comes with identification codes of its
                                        // own.
                                        s.devices[2].unknownCodes = {0xFF, 0xFF};
                                    }))},
        {"erase_toggle_never_stops", Bytes(With(Ordinary(2), [](WorldSpec& s) { s.devices[2].eraseFault = 1; }))},
        {"erase_dq5_rises", Bytes(With(Ordinary(2),
                                       [](WorldSpec& s) {
                                           // Fault 2 takes a time as well, unlike fault 1 in the
                                           // seed before, which needs no second field.
                                           s.devices[2].eraseFault = 2;
                                           s.devices[2].eraseDq5AfterMs10 = 3;
                                       }))},
        {"weak_byte_five_failures", Bytes(With(Ordinary(),
                                               [](WorldSpec& s) {
                                                   // This seed and the next differ in one number, 5
                                                   // failures against 6, and so lie on either side of a
                                                   // retry limit. If that limit moves, both numbers
                                                   // have to move with it. weakBytes = 1 makes the
                                                   // first entry of weak count.
                                                   s.devices[2].weakBytes = 1;
                                                   s.devices[2].weak[0] = {7, 5, 0};
                                               }))},
        {"weak_byte_six_failures", Bytes(With(Ordinary(),
                                              [](WorldSpec& s) {
                                                  s.devices[2].weakBytes = 1;
                                                  s.devices[2].weak[0] = {7, 6, 0};
                                              }))},
        {"weak_byte_dq5", Bytes(With(Ordinary(),
                                     [](WorldSpec& s) {
                                         // The last number of the entry is 1 here and 0 in the
                                         // other weak-byte seeds. It selects the failure that
                                         // shows in DQ5.
                                         s.devices[2].weakBytes = 1;
                                         s.devices[2].weak[0] = {3, 6, 1};
                                     }))},
        {"weak_page_byte", Bytes(With(Ordinary(0),
                                      [](WorldSpec& s) {
                                          s.devices[2].weakBytes = 1;
                                          s.devices[2].weak[0] = {100, 3, 0};
                                      }))},
        {"flash_entry_ignored_once", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].ignoredEntries = 1; }))},
        {"flash_entry_ignored", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].ignoredEntries = 255; }))},
        {"second_target_beside", Bytes(With(Ordinary(),
                                            [](WorldSpec& s) {
                                                // Index 3 shares its channel with index 2, so a
                                                // second target drive is next to the chosen one
                                                // while that one ignores its first entry command.
                                                s.devices[2].ignoredEntries = 1;
                                                s.devices[3] = Target();
                                            }))},
        {"drops_out_of_flash_mode", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].dropsOutAfter = 40; }))},
        {"second_inquiry_stays_busy", Bytes(With(Ordinary(),
                                                 [](WorldSpec& s) {
                                                     // One inquiry is answered normally before the fault
                                                     // sets in, so the run gets past its first look at
                                                     // the drive and fails on the second.
                                                     s.devices[2].inquiryFault = 2;
                                                     s.devices[2].inquiriesBeforeFault = 1;
                                                 }))},
        {"inquiry_ends_with_error", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].inquiryFault = 1; }))},
        {"short_inquiry", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].inquiryLength = 35; }))},
        {"long_inquiry_ignoring_allocation", Bytes(With(Ordinary(),
                                                        [](WorldSpec& s) {
                                                            // Both fields are needed: the length makes the
                                                            // answer long, and ignoring the allocation length
                                                            // lets the drive send more than it was asked for.
                                                            s.devices[2].inquiryLength = 255;
                                                            s.devices[2].ignoresAllocationLength = 1;
                                                        }))},
        {"not_a_cdrom", Bytes(With(Ordinary(), [](WorldSpec& s) { s.devices[2].deviceType = 0; }))},
        {"other_atapi_devices", Bytes(With(Ordinary(),
                                           [](WorldSpec& s) {
                                               // The two extra devices take the free places beside
                                               // the disk and beside the target, so each channel
                                               // has two devices to tell apart.
                                               s.devices[1].kind = DeviceChoice::OtherAtapi;
                                               s.devices[1].model = 4;
                                               s.devices[3].kind = DeviceChoice::OtherAtapi;
                                               s.devices[3].deviceType = 1;
                                           }))},
        {"stop_at_prompt", Bytes(With(Ordinary(),
                                      [](WorldSpec& s) {
                                          // stop_during_write uses the same stop time, 8000. Only
                                          // the key's delay differs: at 40 instead of 5 the prompt
                                          // is still waiting when the stop comes.
                                          s.stopAt = 8000;
                                          s.keys[0].delay = kAtPrompt | 40;
                                      }))},
        {"stop_during_probe", Bytes(With(Ordinary(), [](WorldSpec& s) { s.stopAt = 1000; }))},
        {"stop_during_write", Bytes(With(Ordinary(), [](WorldSpec& s) { s.stopAt = 8000; }))},
        {"key_during_spin_down", Bytes(With(Ordinary(),
                                            [](WorldSpec& s) {
                                                // The second key, Esc (27), has no kAtPrompt in its
                                                // delay, so it isn't tied to the prompt as the first
                                                // key is.
                                                s.devices[2].spinDown = 50;
                                                s.keyCount = 2;
                                                s.keys[1] = {20, 27};
                                            }))},
        {"drive_allocation_fails", Bytes(With(Ordinary(), [](WorldSpec& s) { s.failAllocation = 1; }))},
        {"buffer_allocation_fails", Bytes(With(Ordinary(), [](WorldSpec& s) { s.failAllocation = 2; }))},
        {"image_allocation_fails", Bytes(With(Ordinary(), [](WorldSpec& s) { s.failAllocation = 3; }))},
        {"no_image", Bytes(With(Ordinary(), [](WorldSpec& s) { s.sizeText = 8; }))},
        {"zero_length_image", Bytes(With(Ordinary(), [](WorldSpec& s) { s.sizeText = 5; }))},
        {"wrong_file_name", Bytes(With(Ordinary(), [](WorldSpec& s) { s.name = 4; }))},
        {"dos_path_name", Bytes(With(Ordinary(), [](WorldSpec& s) { s.name = 1; }))},
        {"verify_option", Bytes(With(Ordinary(), [](WorldSpec& s) { s.arguments = 5; }))},
        {"image_file_option", Bytes(With(Ordinary(), [](WorldSpec& s) { s.arguments = 6; }))},
        {"verify_image_file_option", Bytes(With(Ordinary(), [](WorldSpec& s) { s.arguments = 7; }))},
        {"help_option", Bytes(With(Ordinary(), [](WorldSpec& s) { s.arguments = 8; }))},
        {"misspelt_option", Bytes(With(Ordinary(), [](WorldSpec& s) { s.arguments = 9; }))},
        {"injected_status_and_data", Bytes(Ordinary(), {0x10, 0x00, 0x03, 0x58, 0x00, 0x40, 0x00, 0x00, 0xFF, 0xFF})},
    };
    return seeds;
}

// Every value the program reads from one channel, as the fuzzed task file
// answers: runs of one value as (length - 1, value low, value high).
class ReadRecorder final : public platform::PortIo {
public:
    // The wrapped ports are held by reference and have to outlive the recorder.
    ReadRecorder(platform::PortIo& inner, std::uint16_t base) : inner_(inner), base_(base) {}

    // Recording begins off and, once on, stays on. Reads made while setting up therefore leave no
    // trace, and the first run in the seed is the first answer to the operation under test.
    void Start() { recording_ = true; }
    // Equal neighbours are joined: the values 50 50 50 58 become 02 50 00, 00 58 00. A run ends at
    // 256 because its length minus one has to fit a byte, so 300 equal values give two runs, with
    // the length bytes FF (256) and 2B (44). No values give no bytes.
    std::vector<std::uint8_t> Runs() const {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < values_.size();) {
            std::size_t n = 1;
            while (i + n < values_.size() && values_[i + n] == values_[i] && n < 256) ++n;
            bytes.push_back(static_cast<std::uint8_t>(n - 1));
            bytes.push_back(static_cast<std::uint8_t>(values_[i]));
            bytes.push_back(static_cast<std::uint8_t>(values_[i] >> 8));
            i += n;
        }
        return bytes;
    }

    // Byte and word reads go into one list in the order they happen, a byte read with a high half
    // of zero. Neighbouring reads of equal value join into one run even if their ports or widths
    // differ.
    std::uint8_t In8(std::uint16_t port) override { return Note(port, inner_.In8(port)); }
    std::uint16_t In16(std::uint16_t port) override { return Note(port, inner_.In16(port)); }
    // Writes pass through unrecorded, as the seed holds answers only.
    void Out8(std::uint16_t port, std::uint8_t value) override { inner_.Out8(port, value); }
    void Out16(std::uint16_t port, std::uint16_t value) override { inner_.Out16(port, value); }

private:
    template <class Value>
    Value Note(std::uint16_t port, Value value) {
        // The subtraction wraps for a port below the base: 0x61 - 0x1F0 is 0xFE71, which is not
        // below 8. One comparison thus checks both ends of the range and keeps delay reads of port
        // 0x61 out of the seed.
        if (recording_ && static_cast<std::uint16_t>(port - base_) < 8) values_.push_back(value);
        return value;
    }

    platform::PortIo& inner_;
    std::uint16_t base_;
    bool recording_ = false;
    std::vector<std::uint16_t> values_;
};

// What a target drive at IDE #1 master answers to an INQUIRY and a disc stop.
std::vector<Seed> InquirySeeds() {
    std::vector<Seed> seeds;
    const struct {
        const char* name;
        sim::DeviceSpec drive;
    } drives[] = {
        {"target_drive", sim::device::TargetDrive()},
        {"short_inquiry", sim::device::TargetDrive().InquiryLength(36)},
        {"long_inquiry_in_blocks", sim::device::TargetDrive().InquiryLength(255).IgnoringAllocationLength()},
        {"inquiry_with_error", sim::device::TargetDrive().Inquiry(sim::InquiryFault::EndsWithError)},
    };
    for (const auto& d : drives) {
        // A new PC for each drive, so no state of one drive reaches the next seed.
        sim::Pc pc(sim::PcSetup{}.At(0, d.drive));
        ReadRecorder recorder(pc.machine, 0x1F0);
        // The recorder takes the place of the port access only; the machine itself fills its other
        // places. What the drive code reads through the platform is then what gets recorded.
        platform::Platform platform{recorder,   pc.screen,  pc.keyboard, pc.machine,
                                    pc.machine, pc.process, pc.heap,     pc.files};
        // The countdown is global and outlives the PC of the round before, so it is cleared to
        // make each seed independent of the order of the drives.
        timing::TickCountdown = 0;
        ide::IdeDevice drive(platform);
        // Port 0x1F6 is the drive/head register, and 0xA0 has bit 0x10 clear, which selects the
        // master, where the drive was put. This has to come before the inquiry, which talks to the
        // selected drive.
        pc.machine.Out8(0x1F6, 0xA0);
        recorder.Start();
        // The result doesn't matter: a drive that answers badly gives a seed just as useful.
        [[maybe_unused]] const bool identified = drive.Inquiry();
        drive.StopUnit();
        std::vector<std::uint8_t> bytes = {0, 0};  // no Esc, no stop request
        const std::vector<std::uint8_t> runs = recorder.Runs();
        bytes.insert(bytes.end(), runs.begin(), runs.end());
        seeds.push_back({d.name, bytes});
    }
    return seeds;
}

// What a target drive in flash mode answers to the chip operations, for
// every supported chip.
std::vector<Seed> ChipOperationSeeds() {
    std::vector<Seed> seeds;
    for (std::uint8_t row = 0; row < flash::kSupportedChips; ++row) {
        // The row indexes both kSimChips and, further down, FlashChipTable. The two tables have to
        // keep the same order, or a chip would be driven with another chip's entry.
        const std::string name(sim::kSimChips[row].name);
        sim::ChipTraits traits = *sim::FindChipTraits(name);
        // A chip erase longer than 50 ms is cut to 50, and a shorter one is kept. Waiting for the
        // erase means polling, and each poll is a recorded read, so this bounds the size of the
        // seed.
        traits.chipEraseMs = std::min<std::uint32_t>(traits.chipEraseMs, 50);
        sim::Pc pc(
            sim::PcSetup{}.At(0, sim::device::TargetDrive([traits](sim::Machine& m) -> std::unique_ptr<sim::FlashChip> {
                                  return sim::MakeChip(traits, m);
                              })));
        timing::TickCountdown = 0;
        // The hook belongs to this round's machine, so it is installed anew for each chip, after
        // the countdown has been cleared.
        timing::InstallTickHook(pc.machine);
        pc.machine.Out8(0x1F6, 0xA0);
        ReadRecorder recorder(pc.machine, 0x1F0);
        flash::FlashAccess access(recorder, pc.machine, 0x1F0, 0x80);
        // A chip that can't be brought into flash mode gives no seed. The reads made while
        // entering come before Start and are not in the seed, which begins with the drive already
        // in flash mode.
        if (!access.EnterFlashMode()) continue;
        const std::uint8_t sourceSeed = row;
        std::array<std::uint8_t, flash::kChunkBytes> source{};
        // The source is made from one byte, which the seed stores, so the chunk itself needn't be
        // in the file. Adding 1 keeps row 0 from starting at state 0. Bits 16 to 23 are taken
        // because the lowest bits of such a generator repeat quickly. For row 0 the state goes
        // from 1 to 0x41C67EA6, so the first byte is 0xC6. Changing a constant here breaks the
        // match with stored seeds.
        std::uint32_t state = sourceSeed + 1u;
        for (std::uint8_t& byte : source) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 16);
        }
        const flash::FlashChipEntry& chip = flash::FlashChipTable[row];
        recorder.Start();
        std::uint8_t index = 0, mode = 0;
        std::uint16_t sum = 0;
        // The order matters: programming needs an erased chip, and verifying reads back the same
        // chunk at the same address, 0x0100. The index and mode found here are not used
        // afterwards; the table's row supplies both. A failed step doesn't end the sequence, as
        // its answers belong in the seed too.
        [[maybe_unused]] bool ok = flash::IdentifyFlashChip(access, pc.screen, index, mode);
        ok = flash::EraseChip(access, chip, chip.mode);
        ok = flash::ProgramChunk(access, chip, chip.mode, flash::Chunk(source), 0x0100, sum);
        ok = flash::VerifyChunk(access, flash::Chunk(source), 0x0100);
        timing::RemoveTickHook(pc.machine);
        // The row, its mode, IDE #1, chunk address 0x0100, the source's seed.
        std::vector<std::uint8_t> bytes = {row, chip.mode, 0, 0x00, 0x01, sourceSeed};
        // The runs follow the six parameter bytes, so a reader has to take exactly six before it
        // treats the rest as answers.
        const std::vector<std::uint8_t> runs = recorder.Runs();
        bytes.insert(bytes.end(), runs.begin(), runs.end());
        std::string file = "chip_" + name;
        // A slash in a chip's name would be taken as a directory when the path is joined, so "A/B"
        // is stored as "chip_A_B".
        std::replace(file.begin(), file.end(), '/', '_');
        seeds.push_back({file, bytes});
    }
    return seeds;
}

// Missing parent directories are made too, and existing ones are no error. A file of the same name
// is replaced, while files of seeds that no longer exist stay.
void Write(const std::filesystem::path& directory, const std::vector<Seed>& seeds) {
    std::filesystem::create_directories(directory);
    for (const Seed& seed : seeds) {
        // Binary mode keeps the bytes exact; in text mode some platforms would turn a 0x0A into
        // two bytes.
        std::ofstream out(directory / seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    }
}

}  // namespace

// Each list goes into the directory named after its target, because the three byte layouts differ
// and a seed means nothing to another target. A wrong number of arguments ends with status 2
// before anything is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <directory>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    Write(root / "whole_program_fuzzer", WholeProgramSeeds());
    Write(root / "inquiry_fuzzer", InquirySeeds());
    Write(root / "chip_operations_fuzzer", ChipOperationSeeds());
    return 0;
}
