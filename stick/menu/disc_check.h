#pragma once
#include <optional>

#include "platform/platform.h"

namespace menu {

// Whether a CD-ROM drive on the legacy IDE channels holds a disc, asked of
// the drives themselves (INQUIRY, TEST UNIT READY and REQUEST SENSE), so
// that no kernel driver needs to bind to the channels: true once one does,
// false when every CD-ROM drive found says it has no medium; none when no
// CD-ROM drive answered.
std::optional<bool> DiscInADrive(platform::Platform& pc);

}  // namespace menu
