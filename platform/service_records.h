#pragma once
#include "platform/pc_identity.h"
#include "platform/run_stamp.h"
#include "platform/service_log.h"

namespace platform {

// What the service record of a run (--log) needs from outside the system.
struct ServiceRecords {
    ServiceLog& log;
    PcIdentity& pc;
    RunStamp& stamp;
};

}  // namespace platform
