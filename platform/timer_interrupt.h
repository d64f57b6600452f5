#pragma once

namespace platform {

class TimerInterrupt;

// A handler of the user timer tick (interrupt vector 0x1C). The tick source
// passes itself so that the handler can acknowledge the interrupt.
using TickHandlerFn = void (*)(TimerInterrupt&);

// Interrupt vector 0x1C and its acknowledgement. The tick source calls the
// handler held in the vector about 18.2065 times a second.
class TimerInterrupt {
public:
    virtual ~TimerInterrupt() = default;
    virtual TickHandlerFn ReadTickVector() = 0;
    virtual void WriteTickVector(TickHandlerFn handler) = 0;
    // End of interrupt: the non-specific EOI on a PC's interrupt controller;
    // nothing where a user program must not touch the controller.
    virtual void AcknowledgeInterrupt() = 0;
};

}  // namespace platform
