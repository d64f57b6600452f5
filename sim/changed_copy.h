#pragma once

namespace sim {

// A copy of a spec with one change made to it: the spec builders' way of
// reading as a chain (DeviceSpec{}.Model(...).Revision(...)).
template <class Spec, class Change>
Spec Changed(Spec spec, Change change) {
    change(spec);
    return spec;
}

}  // namespace sim
