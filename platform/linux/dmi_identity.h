#pragma once
#include <string>

#include "platform/pc_identity.h"

namespace realpc {

// The PC as the kernel's DMI table names it (the files of
// /sys/class/dmi/id) and the kernel's release. A field whose file cannot be
// read, or is empty, is left empty.
class DmiIdentity final : public platform::PcIdentity {
public:
    explicit DmiIdentity(std::string folder = "/sys/class/dmi/id") : folder_(std::move(folder)) {}
    platform::PcFacts Describe() override;

private:
    std::string folder_;
};

}  // namespace realpc
