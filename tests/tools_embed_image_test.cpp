// The image embedder as the build runs it: the real PC's image is drive
// firmware, so the simulated PC's sample image is refused there by its
// contents, under any file name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/executable_run.h"
#include "tools/sample_image.h"

namespace {

class EmbedImage : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // The exit status, standard error, and whether the source was written.
    test::ExecutableRun Embed(std::vector<std::string> words) {
        words.insert(words.begin(), EMBED_IMAGE);
        words.push_back((dir_ / "image.cpp").string());
        std::filesystem::remove(dir_ / "image.cpp");
        int err[2];
        if (::pipe(err) != 0) return {};
        const int devNull = ::open("/dev/null", O_WRONLY);
        auto run = test::RunExecutable(words, {devNull, err[0], "", "", std::string::npos, err[1]});
        ::close(err[1]);
        ::close(devNull);
        return run;
    }
    bool SourceWritten() const { return std::filesystem::exists(dir_ / "image.cpp"); }

    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("73kv-embed-" + std::to_string(::getpid()));
};

TEST_F(EmbedImage, DriveFirmwareRefusesTheSampleImageUnderAnyName) {
    std::vector<std::uint8_t> sample = tools::SampleImage();
    const std::string renamed = Write("firmware.bin", sample);
    const auto refused = Embed({"--drive-firmware", renamed});
    EXPECT_TRUE(refused.Exited(1)) << refused.waitStatus;
    EXPECT_NE(refused.output.find(renamed + "\nis the simulated PC's sample image, not drive firmware"), std::string::npos)
        << refused.output;
    EXPECT_FALSE(SourceWritten());

    // The simulated PC's own build takes it; one changed byte is another image.
    EXPECT_TRUE(Embed({renamed}).Exited(0));
    EXPECT_TRUE(SourceWritten());
    sample[1000] ^= 1;
    EXPECT_TRUE(Embed({"--drive-firmware", Write("other.bin", sample)}).Exited(0));
    EXPECT_TRUE(SourceWritten());
    sample.pop_back();
    sample[1000] ^= 1;
    EXPECT_TRUE(Embed({"--drive-firmware", Write("shorter.bin", sample)}).Exited(0));
}

}  // namespace
