#pragma once
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

// Runs body in a forked child, so that ways out of a process can be tried
// without ending the tests; returns the child's wait status. The child makes
// no core file and never returns into the test runner.
template <typename Body>
int RunInChild(Body body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_DUMPABLE, 0);
        body();
        ::_exit(0);
    }
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return status;
}
