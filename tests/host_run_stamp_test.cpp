// Run identifiers on the host: 128 bits as 32 hex digits, a new one for each
// run, taken without waiting for the kernel's random pool.
#include "platform/host/host_run_stamp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(HostRunStamp, EachRunIdIsThirtyTwoHexDigitsOfItsOwn) {
    host::HostRunStamp stamp;
    std::set<std::string> ids;
    for (int run = 0; run < 3; ++run) {
        const std::string id = stamp.NewRunId();
        EXPECT_EQ(id.size(), 32u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 3u);
}
