#pragma once
#include "platform/forwarding_process.h"
#include "platform/platform.h"

namespace trace {

// Every interface of the platform but the console, in one object: the
// seam a trace stands in, recording or replaying. The process's own texts
// pass on to the process given.
class WholeSeam : public platform::PortIo,
                  public platform::Clock,
                  public platform::Keyboard,
                  public platform::TimerInterrupt,
                  public platform::ForwardingProcess,
                  public platform::Heap,
                  public platform::FileStore,
                  public platform::ServiceLog,
                  public platform::PcIdentity,
                  public platform::RunStamp,
                  public platform::RunTrace {
public:
    explicit WholeSeam(platform::Process& process) : ForwardingProcess(process) {}
    WholeSeam(const WholeSeam&) = delete;
    WholeSeam& operator=(const WholeSeam&) = delete;
};

}  // namespace trace
