#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/port_io.h"
#include "sim/machine.h"

namespace fuzz {

// The promises of one operation on one channel: every port access is to
// that channel's eight ports (or port 0x61, for the short delays, where
// allowed), and the operation ends within its simulated time. A broken one
// aborts the process for the fuzzer to report.
class PortBounds final : public platform::PortIo {
public:
    PortBounds(platform::PortIo& inner, const sim::Machine& machine, std::uint16_t basePort, bool refreshPort)
        : inner_(inner), machine_(machine), basePort_(basePort), refreshPort_(refreshPort) {}

    // The next operation starts now and may take up to ns.
    void Allow(const char* operation, std::uint64_t ns) {
        operation_ = operation;
        deadlineNs_ = machine_.NowNs() + ns;
    }
    // Checked once the operation has returned, too.
    void Check(std::uint16_t port) const {
        const bool onChannel = static_cast<std::uint16_t>(port - basePort_) < 8;
        if (!onChannel && !(refreshPort_ && port == 0x61)) Broken("an access to port", port);
        if (machine_.NowNs() > deadlineNs_) Broken("longer than its bound, at port", port);
    }
    void Ended() const {
        if (machine_.NowNs() > deadlineNs_) Broken("longer than its bound", 0);
    }

    std::uint8_t In8(std::uint16_t port) override {
        Check(port);
        return inner_.In8(port);
    }
    std::uint16_t In16(std::uint16_t port) override {
        Check(port);
        return inner_.In16(port);
    }
    void Out8(std::uint16_t port, std::uint8_t value) override {
        Check(port);
        inner_.Out8(port, value);
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        Check(port);
        inner_.Out16(port, value);
    }

private:
    [[noreturn]] void Broken(const char* what, std::uint16_t port) const {
        std::fprintf(stderr, "\n=== %s: %s 0x%04X after %.3f s simulated\n", operation_, what, port,
                     machine_.NowNs() / 1e9);
        std::abort();
    }

    platform::PortIo& inner_;
    const sim::Machine& machine_;
    std::uint16_t basePort_;
    bool refreshPort_;
    const char* operation_ = "";
    std::uint64_t deadlineNs_ = 0;
};

}  // namespace fuzz
