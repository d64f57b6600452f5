#pragma once

namespace menu {

// What reaches the menu as signals: Ctrl-C or Ctrl-\ (a stop request) and
// Ctrl-Alt-Del (init's termination request to the menu's process group).
// Each is taken once.
class Requests {
public:
    virtual ~Requests() = default;
    virtual bool TakeStop() = 0;
    virtual bool TakeRestart() = 0;
};

}  // namespace menu
