#pragma once
#include "stick/menu/requests.h"

namespace menu {

// SIGINT and SIGQUIT as stop requests, SIGTERM (init's Ctrl-Alt-Del) as a
// restart request: handlers, never "ignore", which 73KV would inherit.
// While a run is in front, both are 73KV's, which gets them too: the menu
// drops them once the run has ended. One at a time.
class SignalRequests final : public Requests {
public:
    SignalRequests();
    ~SignalRequests() override;
    SignalRequests(const SignalRequests&) = delete;
    SignalRequests& operator=(const SignalRequests&) = delete;

    bool TakeStop() override;
    bool TakeRestart() override;
};

}  // namespace menu
