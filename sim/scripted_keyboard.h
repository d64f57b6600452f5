#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "sim/machine.h"
#include "sim/screen_model.h"

namespace sim {

// A key that the simulated user presses: at a given simulated time, or once
// a given text has been written to the screen after the previous key.
struct ScriptedKey {
    int key;
    std::uint64_t atNs = 0;
    std::string afterText;
};

inline ScriptedKey KeyAt(int key, std::uint64_t atNs) { return {key, atNs, {}}; }
inline ScriptedKey KeyOnText(int key, std::string text) { return {key, 0, std::move(text)}; }

// Keys from a script. Every poll costs simulated time, so a key due later
// does come. When the script is used up, the input has ended; a text key
// whose text has not appeared within kGiveUpNs is given up, and the input
// ends there too.
class ScriptedKeyboard final : public platform::Keyboard {
public:
    static constexpr std::uint64_t kPollCostNs = 1'000;
    static constexpr std::uint64_t kGiveUpNs = 600'000'000'000ull;  // 10 minutes

    ScriptedKeyboard(Machine& machine, ScreenModel& screen) : machine_(machine), screen_(screen), echo_(&screen) {}

    void Add(ScriptedKey key) { script_.push_back(std::move(key)); }
    // Where pressed keys are shown, when the screen is shown in more places
    // than the screen model; the keys still watch the screen model.
    void EchoTo(platform::Console& console) { echo_ = &console; }
    bool GaveUp() const { return gaveUp_; }
    std::size_t KeysLeft() const { return script_.size(); }

    bool KeyWaiting() override;
    // Simulated time moves on to the key's time, by ms at most.
    bool WaitForKey(std::uint32_t ms) override;
    int ReadKey() override;
    int ReadKeyEcho() override;

private:
    bool FrontDue();

    Machine& machine_;
    ScreenModel& screen_;
    platform::Console* echo_;
    std::deque<ScriptedKey> script_;
    std::size_t transcriptMark_ = 0;   // screen text before this was seen by an earlier key
    std::uint64_t frontSinceNs_ = 0;
    bool gaveUp_ = false;
};

}  // namespace sim
