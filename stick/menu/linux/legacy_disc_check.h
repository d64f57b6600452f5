#pragma once
#include <optional>

namespace menu {

// DiscInADrive on this PC's legacy IDE ports, reached as 73KV reaches them
// (the same refusals, the same port access), for the boot CD's menu: none
// when the ports cannot be reached or no CD-ROM drive answers. Ctrl-C
// during its second or so ends it.
std::optional<bool> DiscInALegacyDrive();

}  // namespace menu
