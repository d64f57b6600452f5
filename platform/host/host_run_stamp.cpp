#include "platform/host/host_run_stamp.h"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>

namespace host {

std::int64_t HostRunStamp::UnixSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

std::string HostRunStamp::NewRunId() {
    std::array<unsigned char, 16> bytes{};
    // The id tells runs apart and need not be secret: it never waits for the
    // kernel's random pool, which on a PC just booted can take seconds.
    // Kernels before 5.6 refuse GRND_INSECURE; GRND_NONBLOCK never waits either.
    const auto random = [&bytes](unsigned flags) {
        return ::getrandom(bytes.data(), bytes.size(), flags) == static_cast<ssize_t>(bytes.size());
    };
    if (!random(GRND_INSECURE) && !random(GRND_NONBLOCK)) {
        // No random numbers yet: the time and the process still tell runs apart.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const std::array<std::uint64_t, 2> mix = {
            static_cast<std::uint64_t>(now.tv_sec),
            static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(mix[i / 8] >> (i % 8 * 8));
    }
    std::string id;
    for (unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        id += hex;
    }
    return id;
}

}  // namespace host
