#include "stick/menu/room.h"

#include <algorithm>
#include <vector>

#include "stick/menu/run_names.h"

namespace menu {

Room MakeRoom(Volumes& volumes, StickFiles& files, const std::string& point, const std::string& passedFolder) {
    std::vector<std::string> passed;
    for (const StickFiles::Entry& entry : files.List(passedFolder)) {
        if (IsRunFile(entry.name, ".TRC")) passed.push_back(entry.name);
    }
    std::sort(passed.begin(), passed.end(), EarlierRun);
    Room room;
    for (std::size_t next = 0;; ++next) {
        room.freeKiB = volumes.FreeKiB(point).value_or(0);
        room.enough = room.freeKiB >= kRunNeedKiB;
        if (room.enough || next == passed.size()) return room;
        if (!files.Remove(passedFolder + "/" + passed[next])) return room;
    }
}

}  // namespace menu
