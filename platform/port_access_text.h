#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// One port access as a line of the text traces: the time in microseconds
// with three decimals, the access ("in8", "out16"), the port and the value
// in hexadecimal, a word's in four digits. No line end.
inline std::string PortAccessText(std::uint64_t atNs, const char* access, bool word, std::uint16_t port,
                                  std::uint16_t value) {
    char line[80];
    const int n = std::snprintf(line, sizeof line, word ? "%llu.%03llu %-5.5s %03X %04X" : "%llu.%03llu %-5.5s %03X %02X",
                                static_cast<unsigned long long>(atNs / 1000),
                                static_cast<unsigned long long>(atNs % 1000), access, port, value);
    return std::string(line, static_cast<std::size_t>(n));
}

}  // namespace platform
