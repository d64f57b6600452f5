#pragma once
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_store.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/port_io.h"
#include "platform/process.h"
#include "platform/run_trace.h"
#include "platform/service_records.h"
#include "platform/timer_interrupt.h"

namespace platform {

// Everything the system reaches outside itself, bound once per run.
struct Platform {
    PortIo& ports;
    Console& console;
    Keyboard& keyboard;
    Clock& clock;
    TimerInterrupt& timer;
    Process& process;
    Heap& heap;
    FileStore& files;
    // None: a run cannot keep a service record, and --log is refused.
    ServiceRecords* records = nullptr;
    // None: the run keeps no trace, and --trace is refused.
    RunTrace* trace = nullptr;
    // What the PC shows that could explain a run in which no position holds
    // a CD-ROM drive (an AHCI controller, a card not taken), and what to do:
    // a closing note of such a run. Empty: nothing to tell.
    std::string_view noDriveNote = {};
};

}  // namespace platform
