#pragma once
#include "platform/console.h"

namespace sim {

// One screen shown in two places: the user's terminal and the simulated PC's
// screen model, which the scripted keys watch and the pictures are made from.
class TeeConsole final : public platform::Console {
public:
    TeeConsole(platform::Console& first, platform::Console& second) : first_(first), second_(second) {}

    void SetTextMode() override {
        first_.SetTextMode();
        second_.SetTextMode();
    }
    void Clear() override {
        first_.Clear();
        second_.Clear();
    }
    void SetTextColor(std::uint8_t color) override {
        first_.SetTextColor(color);
        second_.SetTextColor(color);
    }
    void SetBackground(platform::Background background) override {
        first_.SetBackground(background);
        second_.SetBackground(background);
    }
    void Write(std::string_view text) override {
        first_.Write(text);
        second_.Write(text);
    }

private:
    platform::Console& first_;
    platform::Console& second_;
};

}  // namespace sim
