#pragma once
#include <string>

#include "sim/screen_model.h"

namespace sim {

// The screen as an SVG picture: 80 x 25 cells of 9 x 16 pixels in the PC's
// sixteen text colours and eight background colours, blinking characters
// blinking. The same screen always gives the same text.
std::string ScreenSvg(const ScreenModel& screen);

}  // namespace sim
