/*
 * Sends text through repeated write(2) calls, dropping the accepted bytes from its front until
 * none remain or an error ends the loop.
 */
#include "platform/host/fd_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool WriteAll(int fd, std::string_view text) {
    const int savedErrno = errno;
    bool ok = true;
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking fd that is full: wait until it drains.
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, -1);
        } else {
            // A write that returns 0 ends here too, rather than looping without progress.
            ok = false;
            break;
        }
    }
    // Restored after failure too, so only the result reports it.
    errno = savedErrno;
    return ok;
}

}  // namespace host
