/*
 * Records port accesses and turns them into text or lists that a test can compare. The two
 * task-file methods share Render, which filters the recorded accesses without changing their
 * order, while Outside picks the accesses that fall in no given range. Both work on what was
 * recorded since the last clear, while recording was on.
 */
#include "sim/port_trace.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sim {

namespace {
constexpr std::array<const char*, 8> kReadNames = {"Data",   "Error",   "SectorCount", "SectorNumber",
                                                   "CylLow", "CylHigh", "DriveHead",   "Status"};
// Differs from the read names at offsets 1 and 7, where the same port has another meaning when
// written.
constexpr std::array<const char*, 8> kWriteNames = {"Data",   "Features", "SectorCount", "SectorNumber",
                                                    "CylLow", "CylHigh",  "DriveHead",   "Command"};
bool IsWrite(PortTrace::Op op) { return op == PortTrace::Op::Out8 || op == PortTrace::Op::Out16; }
bool IsWord(PortTrace::Op op) { return op == PortTrace::Op::In16 || op == PortTrace::Op::Out16; }
}  // namespace

std::string PortTrace::Render(std::uint16_t base, std::initializer_list<int> offsets, bool writesOnly) const {
    std::string out;
    for (const Access& a : accesses_) {
        // The sum is computed as int, so a base near 0xFFFF does not wrap.
        if (a.port < base || a.port >= base + 8) continue;
        const int offset = a.port - base;
        if (offsets.size() != 0 && std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) continue;
        if (writesOnly && !IsWrite(a.op)) continue;
        char item[32];
        // With base 0x1F0, an 8-bit read of 0x50 from port 0x1F7 gives "Status?50"; writing that
        // value there gives "Command=50".
        std::snprintf(item, sizeof item, IsWord(a.op) ? "%s%c%04X" : "%s%c%02X",
                      IsWrite(a.op) ? kWriteNames[offset] : kReadNames[offset], IsWrite(a.op) ? '=' : '?',
                      a.value);
        if (!out.empty()) out += ' ';
        out += item;
    }
    return out;
}

std::string PortTrace::TaskFile(std::uint16_t base, std::initializer_list<int> offsets) const {
    return Render(base, offsets, false);
}

std::string PortTrace::TaskFileWrites(std::uint16_t base, std::initializer_list<int> offsets) const {
    return Render(base, offsets, true);
}

std::vector<PortTrace::Access> PortTrace::Outside(
    std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> ranges) const {
    std::vector<Access> outside;
    for (const Access& a : accesses_) {
        // A range {0x1F0, 8} covers 0x1F0 to 0x1F7. With no ranges nothing is inside, so every
        // access is returned.
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) {
            return a.port >= range.first && a.port < range.first + range.second;
        });
        if (!inside) outside.push_back(a);
    }
    return outside;
}

}  // namespace sim
