#pragma once
#include <signal.h>

#include <vector>

// Every signal whose default action ends the process without reporting a
// fault of the program: each is a request to stop the run.
inline std::vector<int> SignalsThatWouldEndTheRun() {
    return {SIGINT,    SIGTERM, SIGHUP, SIGQUIT,   SIGUSR1, SIGUSR2,  SIGALRM,      SIGXCPU,
            SIGVTALRM, SIGPROF, SIGIO,  SIGSTKFLT, SIGPWR,  SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
}
