/*
 * Lists the partitions that may be the stick, then judges which one it is. FindCandidates reads
 * each partition's first sector and passes over those that give no FAT volume. Judge works on the
 * list it is handed and touches no device; its stick is an index into that list.
 */
#include "stick/menu/stick_search.h"

#include <algorithm>

namespace menu {

std::vector<Candidate> FindCandidates(BlockDevices& devices, const std::function<bool(const Partition&)>& isStick) {
    std::vector<Candidate> found;
    for (const Partition& partition : devices.Partitions()) {
        const std::optional<std::vector<std::uint8_t>> sector = devices.FirstSector(partition);
        if (!sector) continue;
        const std::optional<FatVolume> volume = ReadBootSector(*sector);
        if (!volume) continue;
        // isStick is asked only where the label does not match, and may be empty: then the label
        // alone counts.
        if (volume->label == kStickLabel || (isStick && isStick(partition))) {
            found.push_back({partition, *volume});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.partition.name < b.partition.name; });
    return found;
}

Look Judge(std::vector<Candidate> found, const std::optional<std::string>& bootSerial,
           const std::set<std::string>& accepted) {
    Look look;
    look.found = std::move(found);
    if (!bootSerial) {
        look.verdict = look.found.empty()       ? Look::Verdict::None
                       : look.found.size() == 1 ? Look::Verdict::One
                                                : Look::Verdict::Several;
        return look;
    }
    std::size_t ours = 0;
    bool othersAccepted = true;
    for (std::size_t i = 0; i < look.found.size(); ++i) {
        if (look.found[i].volume.serial == *bootSerial) {
            ++ours;
            // With two matches this holds the last one, but the verdict is then Copies, which
            // names no stick.
            look.stick = i;
        } else if (!accepted.contains(look.found[i].Key())) {
            // The key holds the partition's name too: an accepted volume that comes back under
            // another name counts as not accepted.
            othersAccepted = false;
        }
    }
    if (ours == 0) {
        look.verdict = Look::Verdict::None;
    } else if (ours > 1) {
        look.verdict = Look::Verdict::Copies;
    } else {
        look.verdict = othersAccepted ? Look::Verdict::One : Look::Verdict::Others;
    }
    return look;
}

}  // namespace menu
