#pragma once
#include <cstdio>
#include <string>

#include "platform/run_stamp.h"

namespace sim {

// A fixed time and numbered runs, so that a test knows what its records say.
class SimRunStamp final : public platform::RunStamp {
public:
    static constexpr std::int64_t kTime = 1767323045;  // 2026-01-02T03:04:05Z
    std::int64_t time = kTime;  // what the records say

    // The next run is numbered first; runs of several PCs in one log need
    // numbers of their own.
    void NumberFrom(int first) { runs_ = first - 1; }

    std::int64_t UnixSeconds() override { return time; }
    std::string NewRunId() override {
        char id[40];
        std::snprintf(id, sizeof id, "%032d", ++runs_);
        return id;
    }

private:
    int runs_ = 0;
};

}  // namespace sim
