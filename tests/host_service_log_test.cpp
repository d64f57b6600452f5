// The service log on the host: what is there by its name; lines appended
// whole, never through a link, never to anything but a regular file; a line
// that cannot be written whole leaves the file as it was.
#include "platform/host/host_service_log.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host_child.h"
#include "support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using Found = platform::ServiceLog::Found;
constexpr unsigned kAppendBoundSeconds = 5;

class HostServiceLog : public ::testing::Test, protected test::TemporaryFolder {
protected:
    HostServiceLog() : TemporaryFolder("flasher-log") {}

    host::HostServiceLog log;
};

TEST_F(HostServiceLog, LinesAreAppendedToANewOrAnExistingFile) {
    const std::string path = Path("shop.log");
    EXPECT_EQ(log.CheckExisting(path).found, Found::Nothing);
    EXPECT_FALSE(fs::exists(path));  // the check makes nothing
    ASSERT_TRUE(log.Append(path, "{\"a\":1}\n", true).done);
    ASSERT_TRUE(log.Append(path, "{\"b\":2}\n", false).done);
    EXPECT_EQ(Contents("shop.log"), "{\"a\":1}\n{\"b\":2}\n");
    EXPECT_EQ(log.CheckExisting(path).found, Found::Appendable);
}

// The log was not there at the check: a file that has its name by now is
// another of the run's files (the backup, under a name FAT takes for the
// log's) and is left as it is.
TEST_F(HostServiceLog, AnAppendThatMakesTheLogTouchesNoFileFoundByItsName) {
    std::ofstream(Path("b.bin")) << "firmware";
    const platform::ServiceLog::Result appended = log.Append(Path("b.bin"), "{\"a\":1}\n", true);
    EXPECT_FALSE(appended.done);
    EXPECT_EQ(appended.reason, "File exists");
    EXPECT_EQ(Contents("b.bin"), "firmware");
}

// Power lost during an append leaves part of a line: the next record is
// still a line of its own, and the part stays one too.
TEST_F(HostServiceLog, ALineAfterPartOfALineBeginsALineOfItsOwn) {
    std::ofstream(Path("shop.log")) << "{\"a\":1}\n{\"format\":2,\"rec";
    ASSERT_TRUE(log.Append(Path("shop.log"), "{\"b\":2}\n", false).done);
    ASSERT_TRUE(log.Append(Path("shop.log"), "{\"c\":3}\n", false).done);
    EXPECT_EQ(Contents("shop.log"), "{\"a\":1}\n{\"format\":2,\"rec\n{\"b\":2}\n{\"c\":3}\n");
}

TEST_F(HostServiceLog, OnlyARegularFileInAFolderThatExistsIsTaken) {
    std::ofstream(Path("target.log")) << "kept\n";
    fs::create_symlink(Path("target.log"), Path("link.log"));
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        Found found;
        std::string reason;
    } cases[] = {
        {Path("link.log"), Found::Refused, "not a regular file"},
        {Path("folder"), Found::Refused, "not a regular file"},
        {Path("fifo"), Found::Refused, "not a regular file"},
        {"/dev/null", Found::Refused, "not a regular file"},
        {Path("target.log/shop.log"), Found::Refused, "Not a directory"},
        // Its folder is the file store's to check, as for every new file.
        {Path("missing/shop.log"), Found::Nothing, ""},
    };
    for (const auto& c : cases) {
        const platform::ServiceLog::Check check = log.CheckExisting(c.path);
        EXPECT_EQ(check.found, c.found) << c.path;
        EXPECT_EQ(check.reason, c.reason) << c.path;
        // Between the check and the append something may have come there;
        // a FIFO without a reader is not waited on. In a child, so that a
        // wait fails the test in seconds instead of hanging it.
        const int status = RunInChild([&] {
            ::alarm(kAppendBoundSeconds);
            ::_exit(log.Append(c.path, "line\n", false).done ? 1 : 0);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.path << (WIFSIGNALED(status) ? ": the append waited" : ": appended");
    }
    EXPECT_EQ(Contents("target.log"), "kept\n");
}

TEST_F(HostServiceLog, ALineThatCannotBeWrittenWholeLeavesTheFileAsItWas) {
    std::ofstream(Path("shop.log")) << "first\n";
    const std::string line(100, 'x');
    // The file may grow by 10 bytes: the write stops part-way.
    const int status = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool kept = !log.Append(Path("shop.log"), line + "\n", false).done;
        const bool notMade = !log.Append(Path("new.log"), std::string(40, 'y') + "\n", false).done;
        ::_exit(kept && notMade ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Contents("shop.log"), "first\n");
    EXPECT_FALSE(fs::exists(Path("new.log")));
}

// The record counts as kept only once the disk has it: the file, and the
// folder's entry when the log was made now.
TEST_F(HostServiceLog, AFailedFlushIsAFailedAppendAndLeavesNoNewLog) {
    std::ofstream(Path("shop.log")) << "first\n";
    const struct {
        const char* name;
        bool folderFails;
        bool fileFails;
        const char* left;  // what the log holds afterwards; null: no log
    } cases[] = {
        {"shop.log", false, true, "first\nline\n"},
        {"new.log", false, true, nullptr},
        {"new2.log", true, false, nullptr},
    };
    for (const auto& c : cases) {
        host::FileCalls calls = host::SystemFileCalls();
        calls.fsync = [&c](int fd) {
            struct stat info {};
            ::fstat(fd, &info);
            if (S_ISDIR(info.st_mode) ? c.folderFails : c.fileFails) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
        const auto result = host::HostServiceLog(calls).Append(Path(c.name), "line\n", false);
        EXPECT_FALSE(result.done) << c.name;
        EXPECT_EQ(result.reason, "Input/output error") << c.name;
        if (c.left != nullptr) {
            EXPECT_EQ(Contents(c.name), c.left) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(Path(c.name))) << c.name;
        }
    }
}

}  // namespace
