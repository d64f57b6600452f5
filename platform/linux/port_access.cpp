/*
 * Turns on this process's access to the given I/O ports through ioperm, handing back errno when
 * the kernel refuses.
 */
#include "platform/linux/port_access.h"

#include <sys/io.h>

#include <cerrno>

namespace realpc {

int OpenSystemControlPort() { return ::ioperm(kSystemControlPort, 1, 1) == 0 ? 0 : errno; }

int OpenPortRanges(std::span<const PortRange> ranges) {
    for (const PortRange& range : ranges) {
        if (::ioperm(range.first, range.count, 1) != 0) return errno;
    }
    return 0;
}

}  // namespace realpc
