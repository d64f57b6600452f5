#pragma once
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "ide/ide_port_table.h"
#include "platform/port_io.h"
#include "sim/confined_files.h"
#include "sim/fd_output_stream.h"
#include "sim/pc.h"
#include "sim/port_log.h"

namespace sim {

// What a run of the simulated PC leaves besides its screen: the contents of
// a drive's chip and the port trace, which a scenario names, and the picture
// of the screen, which the user names. A scenario's files are made new,
// below the current directory, never through a symbolic link nor over a
// file that exists, and only as the run starts; they are written when it
// ends, whichever way it ends.
class RunOutputs {
public:
    struct Files {
        std::string flash;  // empty: not written
        ide::IdePosition flashPosition = 0;
        std::string trace;
        std::string screenshot;
    };

    // Before the run, so that a file that cannot be made stops it before it
    // starts: each scenario file's folder is reached and its name is free.
    // Makes nothing. Empty when all is well; otherwise what is not.
    std::string Check(const Files& files);
    // As the run starts: makes the files, from the folders the check
    // reached. Empty, or what could not be made (a file that appeared since
    // the check), with nothing left of the others.
    std::string Create();
    // The bus for the program: the machine's, through the port log when a
    // trace is asked for.
    platform::PortIo& Bus(Machine& machine);
    // Writes the files, once; what fails is told on standard error.
    void Finish(Pc& pc);

private:
    NewFile flash_;
    ide::IdePosition flashPosition_ = 0;
    NewFile trace_;
    std::unique_ptr<FdOutputStream> traceStream_;
    std::unique_ptr<PortLog> log_;
    std::string screenshotName_;
    std::ofstream screenshot_;
    bool finished_ = false;
};

}  // namespace sim
