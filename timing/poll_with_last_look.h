#pragma once
#include <concepts>

namespace timing {

// The shape of every wait with a limit: look until the condition holds, and
// once the limit has passed, look once more and let that look decide. A
// process kept off the processor can wake to find its limit long gone while
// the device answered meanwhile: the answer counts, not the time. The limit
// is read before each look, so that the look which decides comes after it.
// lastLook is for a condition whose look builds on the one before (a pair of
// reads): past the limit it must start afresh.
template <std::predicate LimitPassed, std::predicate Look, std::predicate LastLook>
[[nodiscard]] bool PollWithLastLook(LimitPassed limitPassed, Look look, LastLook lastLook) {
    while (!limitPassed()) {
        if (look()) return true;
    }
    return lastLook();
}

template <std::predicate LimitPassed, std::predicate Look>
[[nodiscard]] bool PollWithLastLook(LimitPassed limitPassed, Look look) {
    return PollWithLastLook(limitPassed, look, look);
}

}  // namespace timing
