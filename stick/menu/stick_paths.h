#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace menu {

// Where things are on the stick, from its top folder, in which 73KV runs.
inline constexpr std::string_view kFolder = "73KV";
inline constexpr std::string_view kLog = "73KV/LOG.JSONL";
inline constexpr std::string_view kBackups = "73KV/BACKUP";
inline constexpr std::string_view kTraces = "73KV/TRACE";
// The traces of runs that passed: the ones that make room.
inline constexpr std::string_view kPassed = "73KV/TRACE/PASSED";

// How often the menu looks at the sticks while it waits for a key.
inline constexpr std::uint32_t kLookSliceMs = 500;

inline std::string Join(std::string_view a, std::string_view b) { return std::string(a) + "/" + std::string(b); }

}  // namespace menu
