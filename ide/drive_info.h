#pragma once
#include <cstdint>

namespace ide {

// Who a drive says it is, from its INQUIRY data.
struct DriveInfo {
    std::uint8_t deviceType = 0;   // peripheral device type, 5 for a CD/DVD device
    char model[25] = {};           // vendor (8) then product (16), untrimmed
    char firmwareVersion[6] = {};  // product revision, 4 or 5 characters
};

inline constexpr std::uint8_t kDeviceTypeCdrom = 5;

}  // namespace ide
