#pragma once
#include "platform/run_stamp.h"

namespace host {

// The host's real-time clock, and run identifiers from the kernel's random
// numbers.
class HostRunStamp final : public platform::RunStamp {
public:
    std::int64_t UnixSeconds() override;
    std::string NewRunId() override;
};

}  // namespace host
