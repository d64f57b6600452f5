// The real PC's identity from the kernel's DMI files: each field as the
// kernel gives it without its newline, and none for a file that is missing
// or empty.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/dmi_identity.h"

namespace {

namespace fs = std::filesystem;

TEST(DmiIdentity, TheFieldsTheKernelGivesAndTheRelease) {
    std::string pattern = (fs::temp_directory_path() / "flasher-dmi-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    std::ofstream(pattern + "/sys_vendor") << "Shop PC Maker\n";
    std::ofstream(pattern + "/product_name") << "Bench \"7\" \x01\n";
    std::ofstream(pattern + "/board_name") << "\n";  // empty: none
    // bios_version missing

    const platform::PcFacts facts = realpc::DmiIdentity(pattern).Describe();
    fs::remove_all(pattern);
    EXPECT_FALSE(facts.simulated);
    EXPECT_EQ(facts.vendor, "Shop PC Maker");
    EXPECT_EQ(facts.product, "Bench \"7\" \x01");
    EXPECT_EQ(facts.board, std::nullopt);
    EXPECT_EQ(facts.firmware, std::nullopt);
    utsname system{};
    ASSERT_EQ(::uname(&system), 0);
    EXPECT_EQ(facts.kernel, system.release);
}

}  // namespace
