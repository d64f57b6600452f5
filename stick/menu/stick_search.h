#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stick/menu/block_devices.h"
#include "stick/menu/boot_sector.h"

namespace menu {

inline constexpr std::string_view kStickLabel = "73KV-STICK";

struct Candidate {
    Partition partition;
    FatVolume volume;
    // "sdb1 1A2B-3C4D": a partition and the volume on it, as the
    // technician accepted it beside the stick.
    std::string Key() const { return partition.name + " " + volume.serial; }
};

// Which partition is the stick, or why none can be.
struct Look {
    enum class Verdict {
        One,      // stick is the one
        None,     // no partition is a stick
        Several,  // more than one could be, and nothing tells which
        Copies,   // more than one carries the serial of the stick the PC started from
        Others,   // the stick the PC started from, and others with its label
    };
    Verdict verdict = Verdict::None;
    std::vector<Candidate> found;
    std::size_t stick = 0;  // in found, for One and Others
};

// The partitions that may be the stick: those with its label, and those
// that isStick takes (the boot CD's rule: any FAT partition with a folder
// 73KV). A partition whose label was changed is no stick, whatever its serial.
std::vector<Candidate> FindCandidates(BlockDevices& devices, const std::function<bool(const Partition&)>& isStick);

// bootSerial: the volume serial of the partition the PC started from, where
// its boot loader says it; then that partition alone is the stick, and
// others are listed until they are gone or accepted (by Key). Without it,
// the stick is the one candidate there is.
Look Judge(std::vector<Candidate> found, const std::optional<std::string>& bootSerial,
           const std::set<std::string>& accepted);

}  // namespace menu
