/*
 * Mirrors one flag as a folder: the constructor takes it from the folder's presence, and Keep
 * changes both together.
 */
#include "stick/menu/unflashed_mark.h"

namespace menu {

UnflashedMark::UnflashedMark(StickFiles& files, std::string path)
    : files_(files), path_(std::move(path)), set_(files_.Exists(path_)) {}

void UnflashedMark::Keep(bool unflashed) {
    set_ = unflashed;
    if (unflashed) {
        files_.MakeFolders(path_);
    } else {
        files_.Remove(path_);
    }
}

}  // namespace menu
