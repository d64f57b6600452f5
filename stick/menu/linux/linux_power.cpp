#include "stick/menu/linux/linux_power.h"

#include <sys/reboot.h>
#include <unistd.h>

namespace menu {

void LinuxPower::PowerOff() {
    ::sync();
    ::reboot(RB_POWER_OFF);
}

void LinuxPower::Reboot() {
    ::sync();
    ::reboot(RB_AUTOBOOT);
}

}  // namespace menu
