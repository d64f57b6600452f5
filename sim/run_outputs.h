#pragma once
#include <fstream>
#include <memory>
#include <string>

#include "ide/ide_port_table.h"
#include "platform/port_io.h"
#include "sim/pc.h"
#include "sim/port_log.h"

namespace sim {

// What a run of the simulated PC leaves besides its screen: the contents of
// a drive's chip, the port trace and the picture of the screen. Every file is
// created before the run, so that one that cannot be written stops it before
// it starts, and written when the run ends, whichever way it ends.
class RunOutputs {
public:
    struct Files {
        std::string flash;  // empty: not written
        ide::IdePosition flashPosition = 0;
        std::string trace;
        std::string screenshot;
    };

    // Empty when every file could be created; otherwise what could not.
    std::string Create(const Files& files);
    // The bus for the program: the machine's, through the port log when a
    // trace is asked for.
    platform::PortIo& Bus(Machine& machine);
    // Writes the files, once; what fails is told on standard error.
    void Finish(Pc& pc);

private:
    Files files_;
    std::ofstream flash_;
    std::ofstream trace_;
    std::ofstream screenshot_;
    std::unique_ptr<PortLog> log_;
    bool finished_ = false;
};

}  // namespace sim
