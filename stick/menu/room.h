#pragma once
#include <cstdint>
#include <string>

#include "stick/menu/stick_files.h"
#include "stick/menu/volumes.h"

namespace menu {

// What a run may write on the stick. 73KV stops writing its trace at
// kTraceBudgetKiB (--trace-budget), so the trace is bounded whatever the
// run meets: a whole upgrade's is about 1.1 MiB, one with many chunk
// attempts was seen at 3 MiB. Then the backup (the chip's window), the
// record's start and end lines, and for each of the three a cluster more
// than its bytes (up to 32 KiB on a large FAT32 stick).
inline constexpr std::uint64_t kTraceBudgetKiB = 4096;
inline constexpr std::uint64_t kBackupKiB = 64;
inline constexpr std::uint64_t kRecordKiB = 64;
inline constexpr std::uint64_t kClusterSlackKiB = 3 * 32;
inline constexpr std::uint64_t kRunNeedKiB = kTraceBudgetKiB + kBackupKiB + kRecordKiB + kClusterSlackKiB;

struct Room {
    bool enough = false;
    std::uint64_t freeKiB = 0;
};

// Room for a run on the stick mounted at point: the traces of runs that
// passed (in passedFolder) go, oldest first, until there is; no other file
// is ever deleted.
Room MakeRoom(Volumes& volumes, StickFiles& files, const std::string& point, const std::string& passedFolder);

}  // namespace menu
