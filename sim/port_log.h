#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/port_io.h"

namespace sim {

// A port bus that writes every access to a stream as it passes it on, one
// line each: the simulated time in microseconds, the access, the port and
// the value in hexadecimal. A poll loop repeats a group of up to kMaxGroup
// accesses many times; the group is written once with its count.
class PortLog final : public platform::PortIo {
public:
    static constexpr std::size_t kMaxGroup = 4;

    // nowNs: the time each access is written with.
    PortLog(platform::PortIo& inner, std::function<std::uint64_t()> nowNs, std::ostream& out);
    // Writes what is still held back while it might repeat.
    void Flush();

    std::uint8_t In8(std::uint16_t port) override;
    std::uint16_t In16(std::uint16_t port) override;
    void Out8(std::uint16_t port, std::uint8_t value) override;
    void Out16(std::uint16_t port, std::uint16_t value) override;

private:
    enum class Op : std::uint8_t { In8, In16, Out8, Out16 };
    struct Access {
        std::uint64_t atNs;
        Op op;
        std::uint16_t port;
        std::uint16_t value;
        bool Same(const Access& other) const { return op == other.op && port == other.port && value == other.value; }
    };

    void Record(const Access& access);
    void WriteLine(const Access& access, std::uint64_t times);
    void WriteGroup();
    void EndGroup();

    platform::PortIo& inner_;
    std::function<std::uint64_t()> nowNs_;
    std::ostream& out_;
    std::vector<Access> pending_;  // not written yet: at most 2 * kMaxGroup
    std::vector<Access> group_;    // repeating, repeats_ times so far
    std::uint64_t repeats_ = 0;
    std::vector<Access> round_;    // the group's next repetition, as far as it has come
};

}  // namespace sim
