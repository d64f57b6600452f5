#include "platform/host/fd_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host {

int ReadUpTo(int fd, std::size_t maxBytes, std::size_t sizeHint, std::vector<std::uint8_t>& bytes) {
    const std::size_t limit = maxBytes + 1;
    // One byte past the hint, where a read of 0 shows the end.
    bytes.assign(std::min(limit, sizeHint + 1), 0);
    std::size_t got = 0;
    while (true) {
        if (got == bytes.size()) {
            if (got == limit) break;
            // With maxBytes 100 and sizeHint 9, the sizes run 10, 20, 40, 80, 101.
            bytes.resize(std::min(limit, 2 * got));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            // Bytes read before the failure stay in the vector.
            bytes.resize(got);
            return error;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return 0;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes) {
    // Non-blocking: nothing but a file of the kernel's is waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    const int error = ReadUpTo(fd, maxBytes, maxBytes, bytes);
    ::close(fd);
    if (error != 0) return std::nullopt;
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), maxBytes)));
}

}  // namespace host
