#pragma once
#include <string>
#include <utility>

#include "platform/pc_identity.h"

namespace sim {

// The simulated PC as its service record names it: every DMI field and the
// kernel say "simulated", beside the scenario file (none for the default PC).
class SimIdentity final : public platform::PcIdentity {
public:
    explicit SimIdentity(std::string scenario = {}) : scenario_(std::move(scenario)) {}

    platform::PcFacts Describe() override {
        const std::string simulated = "simulated";
        platform::PcFacts facts{true, simulated, simulated, simulated, simulated, simulated, std::nullopt};
        if (!scenario_.empty()) facts.scenario = scenario_;
        return facts;
    }

private:
    std::string scenario_;
};

}  // namespace sim
