// The port trace of a scenario run: one line per access, poll loops folded.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/machine.h"
#include "sim/port_log.h"

namespace {

TEST(PortLog, WritesEachAccessAndFoldsRepeatedGroups) {
    sim::Machine machine;  // unclaimed ports read 0xFF; each access costs 1 us
    std::ostringstream out;
    sim::PortLog log(machine, [&machine] { return machine.NowNs(); }, out);
    log.Out8(0x1F6, 0xA0);
    for (int i = 0; i < 3; ++i) log.In8(0x1F7);  // a single-read poll
    for (int i = 0; i < 4; ++i) {                // a two-read poll, ending half-way
        log.In8(0x177);
        if (i < 3) log.In8(0x172);
    }
    log.Out16(0x170, 0x1234);
    log.In16(0x170);
    log.Flush();
    EXPECT_EQ(out.str(),
              "# simulated time (us), access, port, value (hex); xN: the same N times in a row\n"
              "0.000 out8  1F6 A0\n"
              "1.000 in8   1F7 FF x3\n"
              "4.000 in8   177 FF\n"
              "5.000 in8   172 FF\n"
              "x3: the 2 lines above\n"
              "10.000 in8   177 FF\n"
              "11.000 out16 170 1234\n"
              "12.000 in16  170 FFFF\n");
}

}  // namespace
