#pragma once
#include "app/error_codes.h"
#include "platform/console.h"

namespace app {

// The error line of a failure and the FAIL banner, ending in colour 7 on
// black: what every failed run shows last.
void ShowFailure(platform::Console& console, ErrorCode code, bool largeBanners);

}  // namespace app
