#pragma once
#include <string_view>

namespace platform {

class Process {
public:
    virtual ~Process() = default;
    // The standard output stream, for what is written before the screen is
    // set up or instead of it.
    virtual void WriteStdout(std::string_view text) = 0;
    // The standard error stream, for a command line that is refused.
    virtual void WriteStderr(std::string_view text) = 0;
    // Text for standard error once the run has ended and the terminal is
    // put back, however the process ends: what the user must know beyond
    // the screen's own texts. Notes keep their order.
    virtual void AddClosingNote(std::string_view text) = 0;
    // Ends the process at once; no destructor of the caller runs.
    [[noreturn]] virtual void Exit(int status) = 0;
    // True once the user has asked the process to stop (Ctrl-C, a hang-up, a
    // termination request or another signal that would end it) and the
    // request is not held.
    virtual bool StopRequested() = 0;
    // From now on stop requests are held and never reported: once the flash
    // is being rewritten, stopping half-way would leave the drive without
    // working firmware.
    virtual void HoldStopRequests() = 0;
    // True when a stop request has come while requests were held.
    virtual bool StopRequestHeld() = 0;
};

}  // namespace platform
