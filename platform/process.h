#pragma once
#include <string_view>

namespace platform {

class Process {
public:
    virtual ~Process() = default;
    // The standard output stream, for the one message written before the
    // screen is set up.
    virtual void WriteStdout(std::string_view text) = 0;
    // Ends the process at once; no destructor of the caller runs.
    [[noreturn]] virtual void Exit(int status) = 0;
};

}  // namespace platform
