// Files on the host: a new file appears whole or not at all and never
// replaces one that is there; reads tell a missing file, a failed read and a
// file that is too large apart.
#include "platform/host/host_file_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_child.h"

namespace {

namespace fs = std::filesystem;
using Outcome = platform::FileStore::Outcome;

class HostFileStore : public ::testing::Test {
protected:
    HostFileStore() {
        std::string pattern = (fs::temp_directory_path() / "flasher-files-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~HostFileStore() override {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        return names;
    }
    std::vector<std::uint8_t> Contents(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    host::HostFileStore store;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(65536, 0x5A);

private:
    std::string folder_;
};

TEST_F(HostFileStore, ANewFileHoldsTheBytesAndLeavesNothingElseBehind) {
    bytes[0] = 0x00;
    bytes[65535] = 0xFF;
    const auto result = store.CreateNewFile(Path("old.bin"), bytes);
    ASSERT_EQ(result.outcome, Outcome::Done) << result.reason;
    EXPECT_EQ(Contents("old.bin"), bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.bin"});
    EXPECT_TRUE(store.Exists(Path("old.bin")));
}

TEST_F(HostFileStore, AnExistingFileOrLinkIsNeverReplaced) {
    const std::vector<std::uint8_t> theirs = {1, 2, 3};
    Put("theirs.bin", theirs);
    ASSERT_EQ(::symlink(Path("theirs.bin").c_str(), Path("link.bin").c_str()), 0);
    ASSERT_EQ(::symlink(Path("nowhere").c_str(), Path("dangling.bin").c_str()), 0);
    for (const char* name : {"theirs.bin", "link.bin", "dangling.bin"}) {
        const auto result = store.CreateNewFile(Path(name), bytes);
        EXPECT_EQ(result.outcome, Outcome::CannotCreate) << name;
        EXPECT_EQ(result.reason, "File exists") << name;
    }
    EXPECT_EQ(Contents("theirs.bin"), theirs);
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    EXPECT_EQ(Names().size(), 3u);
}

TEST_F(HostFileStore, AFolderThatIsMissingOrNotAFolderCannotTakeTheFile) {
    Put("plain", {7});
    for (const char* name : {"missing/old.bin", "plain/old.bin"}) {
        const auto result = store.CreateNewFile(Path(name), bytes);
        EXPECT_EQ(result.outcome, Outcome::CannotCreate) << name;
        EXPECT_FALSE(result.reason.empty()) << name;
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"plain"});
}

// A file system that takes only part of the file (the limit on a file's
// size stands in for a full disk): neither the file nor its temporary one
// is left.
TEST_F(HostFileStore, AWriteThatFailsPartWayLeavesNoFile) {
    const std::string path = Path("old.bin");
    const int status = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto result = store.CreateNewFile(path, bytes);
        ::_exit(result.outcome == Outcome::WriteFailed && result.reason == "File too large" ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Names().empty());
}

TEST_F(HostFileStore, ReadsTheWholeFileUpToTheLimit) {
    Put("full.bin", bytes);
    Put("empty.bin", {});
    std::vector<std::uint8_t> got;
    EXPECT_EQ(store.ReadWholeFile(Path("full.bin"), 65536, got).outcome, Outcome::Done);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(store.ReadWholeFile(Path("empty.bin"), 65536, got).outcome, Outcome::Done);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(store.ReadWholeFile(Path("full.bin"), 65535, got).outcome, Outcome::TooLarge);
    EXPECT_TRUE(got.empty());
}

TEST_F(HostFileStore, AMissingFileCannotBeOpenedAndAFolderCannotBeRead) {
    std::vector<std::uint8_t> got = {9};
    const auto missing = store.ReadWholeFile(Path("missing.bin"), 65536, got);
    EXPECT_EQ(missing.outcome, Outcome::CannotOpen);
    EXPECT_EQ(missing.reason, "No such file or directory");
    fs::create_directory(Path("folder"));
    const auto folder = store.ReadWholeFile(Path("folder"), 65536, got);
    EXPECT_EQ(folder.outcome, Outcome::ReadFailed);
    EXPECT_EQ(folder.reason, "Is a directory");
    EXPECT_TRUE(got.empty());
}

}  // namespace
