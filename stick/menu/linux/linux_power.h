#pragma once
#include "stick/menu/power.h"

namespace menu {

// reboot(2), as busybox's poweroff -f and reboot -f do; the menu has
// synced and unmounted the stick before.
class LinuxPower final : public Power {
public:
    void PowerOff() override;
    void Reboot() override;
};

}  // namespace menu
