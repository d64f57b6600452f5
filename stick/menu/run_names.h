#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace menu {

// A run's files are named by its start, to the second in UTC, and the
// stick's volume serial: "20260131-142503-1A2B3C4D", and "-2" on for a
// second run within that second. So the files of many sticks gathered in
// one folder never collide, and they list in the order they were made.
std::string RunStem(std::int64_t unixSeconds, const std::string& stickSerial,
                    const std::function<bool(const std::string& stem)>& taken);

// "2026-01-31 14:25:03 UTC", for the screen.
std::string StartText(std::int64_t unixSeconds);

// Orders the names of runs' files by their start, then by the number of a
// second run within the second ("-9" before "-10"), as earlier menus named
// them too ("20260131-142503-1").
bool EarlierRun(const std::string& a, const std::string& b);

// Whether name is a run's file of extension (".TRC"), as named here or by
// an earlier menu.
bool IsRunFile(const std::string& name, const std::string& extension);

}  // namespace menu
