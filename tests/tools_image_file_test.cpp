/*
 * Feeds ReadImageFile streams whose length and point of failure are set per case, using glibc's
 * fopencookie to raise a read error without a faulty file. The reader must accept 1 to 65536
 * bytes, and otherwise return false with the reason in its error text.
 */
#include "tools/image_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace {

// A stream of `size` bytes whose read fails with EIO once `failAt` bytes
// have been read (never when failAt is past the end).
struct FailingSource {
    std::size_t size;
    std::size_t failAt;
    std::size_t position = 0;
};

ssize_t ReadFailing(void* cookie, char* buffer, std::size_t count) {
    auto& source = *static_cast<FailingSource*>(cookie);
    if (source.position >= source.failAt) {
        errno = EIO;
        return -1;
    }
    // With size 57872 and failAt 40000, bytes 0 to 39999 are delivered and the next call fails.
    // With failAt past the end, the remainder falls to 0 at the end of the data, and returning 0
    // means end of file.
    const std::size_t left = std::min(source.size, source.failAt) - source.position;
    const std::size_t n = std::min(count, left);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>((source.position + i) % 251);
    source.position += n;
    return static_cast<ssize_t>(n);
}

TEST(ImageFile, AReadThatFailsPartWayOrAnImageOutOfRangeIsRefused) {
    constexpr std::size_t kNever = ~std::size_t{0};
    const struct {
        const char* name;
        std::size_t size, failAt;
        bool accepted;
        const char* why;
    } cases[] = {
        {"one byte", 1, kNever, true, ""},
        {"the whole window", 65536, kNever, true, ""},
        {"a read error at once", 57872, 0, false, "read failed after 0 bytes"},
        {"a read error part-way", 57872, 40000, false, "read failed after 40000 bytes"},
        {"empty", 0, kNever, false, "it is empty"},
        {"one byte too many", 65537, kNever, false, "more than 65536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailingSource source{c.size, c.failAt};
        std::FILE* in = ::fopencookie(&source, "r", cookie_io_functions_t{ReadFailing, nullptr, nullptr, nullptr});
        ASSERT_NE(in, nullptr);
        std::vector<unsigned char> bytes;
        std::string error;
        EXPECT_EQ(tools::ReadImageFile(in, bytes, error), c.accepted);
        std::fclose(in);
        if (c.accepted) {
            ASSERT_EQ(bytes.size(), c.size);
            // The last byte shows that the data was read through to its end: for 65536 bytes it is
            // 65535 % 251 = 24.
            EXPECT_EQ(bytes.back(), (c.size - 1) % 251);
        } else {
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
        }
    }
}

}  // namespace
