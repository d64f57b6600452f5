#pragma once
#include <optional>
#include <string>

namespace platform {

// Which PC a run was on, for the service record. A field the system cannot
// read is empty.
struct PcFacts {
    bool simulated = false;
    std::optional<std::string> vendor;
    std::optional<std::string> product;
    std::optional<std::string> board;
    std::optional<std::string> firmware;
    std::optional<std::string> kernel;
    std::optional<std::string> scenario;  // the simulated PC's scenario file
};

class PcIdentity {
public:
    virtual ~PcIdentity() = default;
    virtual PcFacts Describe() = 0;
};

}  // namespace platform
