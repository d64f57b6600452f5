#pragma once
#include <string>

#include "stick/menu/stick_files.h"

namespace menu {

// Whether the last flash changed the drive and did not pass: then P and B
// ask twice. It is kept as a folder that outlives the menu, which init
// starts again when it dies, but not the PC's restart.
class UnflashedMark {
public:
    // As an earlier menu left it.
    UnflashedMark(StickFiles& files, std::string path);
    bool Set() const { return set_; }
    void Keep(bool unflashed);

private:
    StickFiles& files_;
    std::string path_;
    bool set_;
};

}  // namespace menu
