/*
 * Requests port ranges one by one and stops at the first refusal. Ranges granted before it stay
 * granted to the process.
 */
#include "platform/linux/port_access.h"

#include <sys/io.h>

#include <cerrno>

namespace realpc {

int OpenPortAccess(const HeldChannels& held) {
    if (::ioperm(kSystemControlPort, 1, 1) != 0) return errno;
    for (std::size_t i = 0; i < kIdeChannels.size(); ++i) {
        if (held[i]) continue;
        if (::ioperm(kIdeChannels[i].basePort, kChannelPortCount, 1) != 0) return errno;
    }
    return 0;
}

}  // namespace realpc
