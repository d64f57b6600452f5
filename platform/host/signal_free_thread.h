#pragma once
#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace host {

// A thread that takes no signals, so that Ctrl-C and the other stop
// requests always reach the main flow. A new thread inherits the signal
// mask in force when it is created.
template <class Body>
std::thread StartSignalFreeThread(Body&& body) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread thread(std::forward<Body>(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace host
