#pragma once
#include "platform/platform.h"
#include "sim/machine.h"
#include "sim/port_trace.h"
#include "sim/scripted_keyboard.h"
#include "sim/screen_model.h"
#include "sim/sim_heap.h"
#include "sim/sim_process.h"

namespace sim {

// One simulated PC with everything the system reaches bound to it: the
// platform's ports go through a trace to the machine's bus.
class Pc {
public:
    Pc() : Pc(Machine::Options{}) {}
    explicit Pc(Machine::Options options) : machine(options) {}
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    Machine machine;
    ScreenModel screen;
    ScriptedKeyboard keyboard{machine, screen};
    SimProcess process;
    SimHeap heap;
    PortTrace trace{machine};
    platform::Platform platform{trace, screen, keyboard, machine, machine, process, heap};
};

}  // namespace sim
