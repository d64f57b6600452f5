#pragma once

namespace menu {

// The PC's power, once the stick is unmounted.
class Power {
public:
    virtual ~Power() = default;
    virtual void PowerOff() = 0;
    virtual void Reboot() = 0;
};

}  // namespace menu
