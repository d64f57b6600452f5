// Files on the host: a new file appears whole, flushed with its folder entry,
// or not at all, and never replaces one that is there; every check of its
// name that can be made early is made early; reads take regular files only
// and tell a missing file, a failed read and a file that is too large apart.
#include "platform/host/host_file_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host_child.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using Outcome = platform::FileStore::Outcome;

const std::function<bool()> kNoStop = [] { return false; };

class HostFileStore : public ::testing::Test, protected test::TemporaryFolder {
protected:
    HostFileStore() : TemporaryFolder("flasher-files") {}

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Root())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::uint8_t> Contents(const std::string& name) const {
        const std::string text = TemporaryFolder::Contents(name);
        return {text.begin(), text.end()};
    }
    void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The store's system calls, watched: each flush is told with what it
    // flushed, and a test can act before an open or a flush, or fail a flush.
    host::FileCalls Watched() {
        host::FileCalls calls = host::SystemFileCalls();
        calls.openAt = [this, open = calls.openAt](int folder, const char* name, int flags, mode_t mode) {
            if (beforeOpen) beforeOpen(name);
            return open(folder, name, flags, mode);
        };
        calls.fsync = [this, fsync = calls.fsync](int fd) {
            struct stat info {};
            ::fstat(fd, &info);
            const bool ofFolder = S_ISDIR(info.st_mode);
            std::string flushed = ofFolder ? "folder:" : "file: " + std::to_string(info.st_size) + " bytes";
            if (ofFolder) {
                for (const std::string& name : Names()) flushed += " " + name;
            }
            flushes.push_back(flushed);
            if (beforeFlush) beforeFlush(ofFolder);
            if (ofFolder ? folderFlushFails : fileFlushFails) {
                errno = EIO;
                return -1;
            }
            return fsync(fd);
        };
        return calls;
    }

    std::function<void(const char* name)> beforeOpen;
    std::function<void(bool ofFolder)> beforeFlush;
    bool fileFlushFails = false;
    bool folderFlushFails = false;
    std::vector<std::string> flushes;
    host::HostFileStore store{Watched()};
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(65536, 0x5A);
};

// The file is flushed once all of it is written, and the folder once the
// file has its name: only then is the file made.
TEST_F(HostFileStore, ANewFileHoldsTheBytesOnTheDiskUnderItsNameAndLeavesNothingElse) {
    bytes[0] = 0x00;
    bytes[65535] = 0xFF;
    const auto result = store.CreateNewFile(Path("old.bin"), bytes, kNoStop);
    ASSERT_EQ(result.outcome, Outcome::Done) << result.reason;
    EXPECT_EQ(Contents("old.bin"), bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.bin"});
    EXPECT_EQ(flushes, (std::vector<std::string>{"file: 65536 bytes", "folder: old.bin"}));
}

TEST_F(HostFileStore, AFailedFlushOfTheFileOrOfItsFolderLeavesNoFile) {
    for (const bool ofFolder : {false, true}) {
        fileFlushFails = !ofFolder;
        folderFlushFails = ofFolder;
        const auto result = store.CreateNewFile(Path("old.bin"), bytes, kNoStop);
        EXPECT_EQ(result.outcome, Outcome::WriteFailed) << ofFolder;
        EXPECT_EQ(result.reason, "Input/output error") << ofFolder;
        EXPECT_TRUE(Names().empty()) << ofFolder;
    }
}

TEST_F(HostFileStore, AStopRequestWhileTheFileIsMadeLeavesNoFile) {
    for (const int stopAtAsk : {1, 2}) {
        int asks = 0;
        const auto result = store.CreateNewFile(Path("old.bin"), bytes, [&] { return ++asks == stopAtAsk; });
        EXPECT_EQ(result.outcome, Outcome::Stopped) << stopAtAsk;
        EXPECT_TRUE(Names().empty()) << stopAtAsk;
    }
}

TEST_F(HostFileStore, AnExistingFileOrLinkIsNeverReplaced) {
    const std::vector<std::uint8_t> theirs = {1, 2, 3};
    Put("theirs.bin", theirs);
    ASSERT_EQ(::symlink(Path("theirs.bin").c_str(), Path("link.bin").c_str()), 0);
    ASSERT_EQ(::symlink(Path("nowhere").c_str(), Path("dangling.bin").c_str()), 0);
    for (const char* name : {"theirs.bin", "link.bin", "dangling.bin"}) {
        for (const auto& result :
             {store.CheckNewFileTarget(Path(name)), store.CreateNewFile(Path(name), bytes, kNoStop)}) {
            EXPECT_EQ(result.outcome, Outcome::CannotCreate) << name;
            EXPECT_EQ(result.reason, "the file exists already") << name;
        }
    }
    EXPECT_EQ(Contents("theirs.bin"), theirs);
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.bin", "link.bin", "theirs.bin"}));
}

// Someone else makes the file while this one is written.
TEST_F(HostFileStore, AFileMadeMeanwhileIsNeverReplaced) {
    const std::vector<std::uint8_t> theirs = {1, 2, 3};
    beforeFlush = [&](bool ofFolder) {
        if (!ofFolder) Put("old.bin", theirs);
    };
    const auto result = store.CreateNewFile(Path("old.bin"), bytes, kNoStop);
    EXPECT_EQ(result.outcome, Outcome::CannotCreate);
    EXPECT_EQ(result.reason, "the file exists already");
    EXPECT_EQ(Contents("old.bin"), theirs);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.bin"});
}

// Someone else puts a link to a file of theirs by the temporary name the
// store is about to take: the store takes another name and their file stays.
TEST_F(HostFileStore, TheTemporaryFileNeverOpensWhatIsThereAlready) {
    const std::vector<std::uint8_t> theirs = {1, 2, 3};
    Put("theirs.bin", theirs);
    int opens = 0;
    beforeOpen = [&](const char* name) {
        const std::string planted = Path(name);
        if (++opens == 1) {
            ASSERT_EQ(::link(Path("theirs.bin").c_str(), planted.c_str()), 0);
        } else if (opens == 2) {
            ASSERT_EQ(::symlink(Path("theirs.bin").c_str(), planted.c_str()), 0);
        }
    };
    const auto result = store.CreateNewFile(Path("old.bin"), bytes, kNoStop);
    ASSERT_EQ(result.outcome, Outcome::Done) << result.reason;
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(Contents("theirs.bin"), theirs);
    EXPECT_EQ(Contents("old.bin"), bytes);
    EXPECT_EQ(Names().size(), 4u) << "theirs, the two links to it and the new file";
}

// Every check that can be made before the file is written gives the reason
// the create would give, and nothing is made.
TEST_F(HostFileStore, ATargetThatCannotTakeTheFileIsToldBeforeAnythingIsWritten) {
    Put("plain", {7});
    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {Path("missing/old.bin"), "No such file or directory"},
        {Path("plain/old.bin"), "Not a directory"},
        {Path("plain"), "the file exists already"},
        {Path("folder") + "/", "that names no file"},
        {Path(std::string(256, 'n')), "the name is longer than the 255 bytes the folder takes"},
    };
    for (const Case& c : cases) {
        for (const auto& result : {store.CheckNewFileTarget(c.path), store.CreateNewFile(c.path, bytes, kNoStop)}) {
            EXPECT_EQ(result.outcome, Outcome::CannotCreate) << c.path;
            EXPECT_EQ(result.reason, c.reason) << c.path;
        }
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    EXPECT_TRUE(flushes.empty());
}

// Told as a user sees it: root may write in any folder. The check runs in a
// child, which gives up root for another user.
TEST_F(HostFileStore, AFolderThatCannotBeWrittenIsToldBeforeAnythingIsWritten) {
    constexpr uid_t kNobody = 65534;  // and its group
    fs::create_directory(Path("locked"));
    fs::permissions(Path(""), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(Path("locked"),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string path = Path("locked/old.bin");
    const int status = RunInChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(2);
        }
        const auto check = store.CheckNewFileTarget(path);
        ::_exit(check.outcome == Outcome::CannotCreate && check.reason == "Permission denied" ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(Path("locked")));
}

// The temporary name is short: a name as long as the folder takes is made.
TEST_F(HostFileStore, ANameAsLongAsTheFolderTakesIsMade) {
    const std::string name(255, 'n');
    EXPECT_EQ(store.CheckNewFileTarget(Path(name)).outcome, Outcome::Done);
    const auto result = store.CreateNewFile(Path(name), bytes, kNoStop);
    ASSERT_EQ(result.outcome, Outcome::Done) << result.reason;
    EXPECT_EQ(Names(), std::vector<std::string>{name});
}

// A file system that takes only part of the file, or none of it (the limit
// on a file's size stands in for a full disk): neither the file nor its
// temporary one is left.
TEST_F(HostFileStore, AWriteThatFailsPartWayLeavesNoFile) {
    for (const rlim_t limitBytes : {rlim_t{0}, rlim_t{4096}, rlim_t{65535}}) {
        const std::string path = Path("old.bin");
        const int status = RunInChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{limitBytes, limitBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const auto result = store.CreateNewFile(path, bytes, kNoStop);
            ::_exit(result.outcome == Outcome::WriteFailed && result.reason == "File too large" ? 0 : 1);
        });
        ASSERT_TRUE(WIFEXITED(status)) << limitBytes;
        EXPECT_EQ(WEXITSTATUS(status), 0) << limitBytes;
        EXPECT_TRUE(Names().empty()) << limitBytes;
    }
}

TEST_F(HostFileStore, ReadsTheWholeFileUpToTheLimit) {
    Put("full.bin", bytes);
    Put("empty.bin", {});
    ASSERT_EQ(::symlink(Path("full.bin").c_str(), Path("link.bin").c_str()), 0);
    std::vector<std::uint8_t> got;
    EXPECT_EQ(store.ReadWholeFile(Path("full.bin"), 65536, got).outcome, Outcome::Done);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(store.ReadWholeFile(Path("link.bin"), 65536, got).outcome, Outcome::Done);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(store.ReadWholeFile(Path("empty.bin"), 65536, got).outcome, Outcome::Done);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(store.ReadWholeFile(Path("full.bin"), 65535, got).outcome, Outcome::TooLarge);
    EXPECT_TRUE(got.empty());
}

// A FIFO, a terminal or a device could keep a read waiting for ever, or give
// bytes that are no file's: they are refused before anything is read. The
// reads run in a child that an alarm ends, should one wait.
TEST_F(HostFileStore, OnlyARegularFileIsRead) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {Path("missing.bin"), "No such file or directory"},
        {Path("folder"), "it is a folder, not a regular file"},
        {Path("fifo"), "it is a FIFO (a named pipe), not a regular file"},
        {"/dev/null", "it is a character device, such as a terminal, not a regular file"},
    };
    for (const auto& c : cases) {
        const int status = RunInChild([&] {
            ::alarm(10);
            std::vector<std::uint8_t> got = {9};
            const auto result = store.ReadWholeFile(c.path, 65536, got);
            ::_exit(result.outcome == Outcome::CannotOpen && result.reason == c.reason && got.empty() ? 0 : 1);
        });
        ASSERT_TRUE(WIFEXITED(status)) << c.path << ": wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.path;
    }
}

// One file by any path, link or hard link; a new file by what the file
// system makes for its name; two files apart however alike their names.
TEST_F(HostFileStore, APathIsKnownByTheFileItNames) {
    host::HostFileStore store;
    fs::create_directory(Path("a"));
    Put("a/image.bin", {1});
    Put("other.bin", {1});
    fs::create_hard_link(Path("a/image.bin"), Path("hard.bin"));
    fs::create_symlink(Path("a/image.bin"), Path("soft.bin"));
    fs::create_directory_symlink(Path("a"), Path("b"));
    const struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {"a/image.bin", "./a/./image.bin", true},
        {"a/image.bin", "a//image.bin", true},
        {"a/image.bin", "hard.bin", true},
        {"a/image.bin", "soft.bin", true},
        {"a/image.bin", "b/image.bin", true},
        {"a/new.log", "b/./new.log", true},
        {"a/new.log", "a/new.log", true},
        {"a/new.log", "a/NEW.LOG", false},  // this file system tells them apart
        {"a/image.bin", "other.bin", false},
        {"a/new.log", "a/new2.log", false},
        {"a/new.log", "new.log", false},
        {"a/new.log", "a/image.bin", false},
    };
    const std::vector<std::string> names = Names();
    for (const auto& c : cases) {
        const std::string first = Path(c.first), second = Path(c.second);
        const std::vector<std::string_view> paths = {first, second};
        const auto identities = store.IdentitiesOf(paths);
        ASSERT_EQ(identities.size(), 2u);
        ASSERT_TRUE(identities[0] && identities[1]) << c.first << " " << c.second;
        EXPECT_EQ(*identities[0] == *identities[1], c.same) << c.first << " " << c.second;
    }
    // The files made to ask are gone again.
    EXPECT_EQ(Names(), names);
    for (const char* made : {"a/new.log", "a/NEW.LOG", "a/new2.log", "new.log"}) EXPECT_FALSE(fs::exists(Path(made))) << made;
    const std::string missing = Path("missing/new.log");
    const std::vector<std::string_view> none = {missing};
    EXPECT_FALSE(store.IdentitiesOf(none)[0]);
}

// A file made to ask is gone again, and so from the disk: a stick pulled
// out later holds no empty file of the run's names.
TEST_F(HostFileStore, AFileMadeToAskIsRemovedAndItsFolderFlushed) {
    Put("kept.bin", {1});
    const std::string made = Path("new.bin"), kept = Path("kept.bin");
    const std::vector<std::string_view> paths = {made, kept};
    ASSERT_EQ(store.IdentitiesOf(paths).size(), 2u);
    EXPECT_EQ(flushes, (std::vector<std::string>{"folder: kept.bin"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"kept.bin"}));
}

// The file system says what it made for a new name: here one that makes
// FAT's file for it (trailing dots and spaces dropped, a short name beside
// a long one), so that another spelling of the new file finds the same.
TEST_F(HostFileStore, ANewFileIsKnownByEveryNameTheFileSystemTakesForIt) {
    host::FileCalls calls = host::SystemFileCalls();
    calls.openAt = [](int folder, const char* name, int flags, mode_t mode) {
        std::string stored = name;
        while (!stored.empty() && (stored.back() == '.' || stored.back() == ' ')) stored.pop_back();
        const int fd = ::openat(folder, stored.c_str(), flags, mode);
        if (fd >= 0 && stored.size() > 12 && stored.substr(stored.size() - 4) == ".bin") {
            ::link(stored.c_str(), (host::FolderOf(stored) + "/LONGFI~1.BIN").c_str());
        }
        return fd;
    };
    host::HostFileStore store(calls);
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"b.bin.", "b.bin", true},
        {"b.bin . ", "b.bin", true},
        {"longfilename.bin", "LONGFI~1.BIN", true},
        {"b.bin.", "c.bin", false},
    };
    for (const auto& c : cases) {
        const std::string first = Path(c.first), second = Path(c.second);
        const std::vector<std::string_view> paths = {first, second};
        const auto identities = store.IdentitiesOf(paths);
        ASSERT_TRUE(identities[0] && identities[1]) << c.first;
        EXPECT_EQ(*identities[0] == *identities[1], c.same) << c.first << " " << c.second;
        for (const std::string& name : Names()) fs::remove(Path(name));
    }
}

}  // namespace
