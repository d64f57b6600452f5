#pragma once
#include "platform/keyboard.h"
#include "sim/machine.h"

namespace sim {

// A real keyboard in front of a paced machine: while the program waits for
// the user, simulated time keeps up with real time, so the elapsed time
// includes the user's thinking as on a real PC.
class PacedKeyboard final : public platform::Keyboard {
public:
    PacedKeyboard(platform::Keyboard& keyboard, Machine& machine) : keyboard_(keyboard), machine_(machine) {}

    bool KeyWaiting() override {
        machine_.CatchUpWithRealTime();
        return keyboard_.KeyWaiting();
    }
    // The real keyboard waits in real time; simulated time then catches up,
    // with the ticks of the wait.
    bool WaitForKey(std::uint32_t ms) override {
        const bool waiting = keyboard_.WaitForKey(ms);
        machine_.CatchUpWithRealTime();
        return waiting;
    }
    int ReadKey() override { return Caught(keyboard_.ReadKey()); }
    int ReadKeyEcho() override { return Caught(keyboard_.ReadKeyEcho()); }

private:
    int Caught(int key) {
        machine_.CatchUpWithRealTime();
        return key;
    }

    platform::Keyboard& keyboard_;
    Machine& machine_;
};

}  // namespace sim
