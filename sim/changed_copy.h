#pragma once

namespace sim {

// A copy of a device's or a channel's description with one change made to
// it: how their builders read as a chain (DeviceSpec{}.Model(...).Revision(...)).
template <class Spec, class Change>
Spec Changed(Spec spec, Change change) {
    change(spec);
    return spec;
}

}  // namespace sim
