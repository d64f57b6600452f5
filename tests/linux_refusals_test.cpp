/*
 * Holds the refusals of the Linux platform to their parts: an exit status, a message for the
 * person at the console and a short reason. A table of errno, root and lockdown combinations goes
 * through PortAccessRefusal, and the parser that yields those lockdown values is tried by itself.
 * Messages are searched for phrases with their line breaks undone, while reasons are compared
 * whole, so a changed reason fails here at once. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/linux/refusals.h"

namespace {

using realpc::Lockdown;

// The wording, wherever the text is broken to the console's width.
bool Says(std::string message, const char* text) {
    // message is a copy, so it can be changed in place. "Secure Boot off" is found even when the
    // line was broken after "Boot".
    std::replace(message.begin(), message.end(), '\n', ' ');
    return message.find(text) != std::string::npos;
}

TEST(Refusals, ExitStatusesStayClearOfThoseOfARun) {
    for (int status : {realpc::kExitPortAccessRefused, realpc::kExitNotX86, realpc::kExitDriverCheckImpossible}) {
        // Both bounds are strict: 3 to 239 are the statuses a refusal may use.
        EXPECT_GT(status, 2);
        EXPECT_LT(status, 240);
    }
    // Three constants make three pairs; a fourth constant needs three more comparisons here.
    EXPECT_NE(realpc::kExitPortAccessRefused, realpc::kExitNotX86);
    EXPECT_NE(realpc::kExitNotX86, realpc::kExitDriverCheckImpossible);
    EXPECT_NE(realpc::kExitPortAccessRefused, realpc::kExitDriverCheckImpossible);
}

struct PortCase {
    int error;
    bool root;
    Lockdown lockdown;
    // Only a part of the message, looked for through Says.
    const char* advice;
    const char* reason;  // for the service record and the history
};

class PortAccessRefusal : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortAccessRefusal, SaysWhatToDo) {
    const PortCase& c = GetParam();
    const realpc::Refusal refusal = realpc::PortAccessRefusal(c.error, c.root, c.lockdown);
    EXPECT_EQ(refusal.exitStatus, realpc::kExitPortAccessRefused);
    EXPECT_TRUE(Says(refusal.message, "refused access to the IDE ports")) << refusal.message;
    EXPECT_TRUE(Says(refusal.message, c.advice)) << refusal.message;
    EXPECT_EQ(refusal.reason, c.reason);
    EXPECT_EQ(refusal.message.back(), '\n');
}

// EPERM is read by root first and lockdown second: without root the advice is sudo even when the
// lockdown is On. With root, On blames Secure Boot, Off the capability, and Unknown has to name
// both. An errno without words of its own, such as EINVAL, is passed on in the system's text.
INSTANTIATE_TEST_SUITE_P(
    Refusals, PortAccessRefusal,
    ::testing::Values(
        PortCase{ENOSYS, true, Lockdown::Unknown, "standard Linux kernel", "no port access in this kernel"},
        PortCase{EPERM, false, Lockdown::Off, "sudo ./73KV", "not root: no port access"},
        PortCase{EPERM, false, Lockdown::On, "sudo ./73KV", "not root: no port access"},
        PortCase{EPERM, true, Lockdown::On, "Secure Boot off", "kernel locked down (Secure Boot): no port access"},
        PortCase{EPERM, true, Lockdown::Off, "CAP_SYS_RAWIO", "no CAP_SYS_RAWIO: no port access"},
        PortCase{EPERM, true, Lockdown::Unknown, "or the kernel is locked down",
                 "no CAP_SYS_RAWIO or locked down: no port access"},
        PortCase{EINVAL, true, Lockdown::Off, "Invalid argument", "port access refused: Invalid argument"}));

TEST(Refusals, LockdownIsTheBracketedMode) {
    EXPECT_EQ(realpc::ParseLockdown("[none] integrity confidentiality\n"), Lockdown::Off);
    EXPECT_EQ(realpc::ParseLockdown("none [integrity] confidentiality\n"), Lockdown::On);
    EXPECT_EQ(realpc::ParseLockdown("none integrity [confidentiality]\n"), Lockdown::On);
    EXPECT_EQ(realpc::ParseLockdown(""), Lockdown::Unknown);
}

TEST(Refusals, OnlyAnX86MachineHasThePortsToReach) {
    for (const char* x86 : {"x86_64", "i386", "i486", "i586", "i686"}) {
        EXPECT_FALSE(realpc::MachineRefusal(x86).has_value()) << x86;
    }
    // "i786" and "x86" look the part but are refused: a likely prefix is not enough. The empty
    // name is refused too, with nothing after the reason's colon.
    for (const char* other : {"aarch64", "riscv64", "i786", "x86", ""}) {
        const auto refusal = realpc::MachineRefusal(other);
        // Stops the test before an empty optional would be dereferenced below.
        ASSERT_TRUE(refusal.has_value()) << other;
        EXPECT_EQ(refusal->exitStatus, realpc::kExitNotX86);
        EXPECT_TRUE(Says(refusal->message, "not an x86 PC"));
        EXPECT_EQ(refusal->reason, "not an x86 PC: " + std::string(other));
    }
}

TEST(Refusals, UncheckableDriversAreARefusalOfTheirOwn) {
    const realpc::Refusal unreadable = realpc::IoportsUnreadableRefusal(ENOENT);
    EXPECT_EQ(unreadable.exitStatus, realpc::kExitDriverCheckImpossible);
    EXPECT_TRUE(Says(unreadable.message, "mount -t proc proc /proc"));
    EXPECT_EQ(unreadable.reason, "/proc/ioports unreadable: No such file or directory");
    const realpc::Refusal hidden = realpc::IoportsHiddenRefusal();
    EXPECT_EQ(hidden.exitStatus, realpc::kExitDriverCheckImpossible);
    EXPECT_TRUE(Says(hidden.message, "CAP_SYS_ADMIN"));
    EXPECT_EQ(hidden.reason, "/proc/ioports hidden: no CAP_SYS_ADMIN");
}

}  // namespace
