#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/port_io.h"

namespace sim {

// A port bus that records every access and passes it on to another bus, so
// that a test can state the register traffic it expects.
class PortTrace final : public platform::PortIo {
public:
    enum class Op : std::uint8_t { In8, In16, Out8, Out16 };
    struct Access {
        Op op;
        std::uint16_t port;
        std::uint16_t value;
    };

    explicit PortTrace(platform::PortIo& inner) : inner_(inner) {}

    void SetRecording(bool on) { recording_ = on; }
    void Clear() { accesses_.clear(); }
    const std::vector<Access>& Accesses() const { return accesses_; }

    // The accesses to the eight task-file registers at base, in order, as
    // "SectorCount=95 CylHigh=23 Status?70 Data=0012": writes with '=',
    // reads with '?' and the value read. With offsets given, only those.
    std::string TaskFile(std::uint16_t base, std::initializer_list<int> offsets = {}) const;
    // The same, writes only.
    std::string TaskFileWrites(std::uint16_t base, std::initializer_list<int> offsets = {}) const;
    // Accesses to ports in none of the ranges {first port, count}.
    std::vector<Access> Outside(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> ranges) const;

    std::uint8_t In8(std::uint16_t port) override {
        const std::uint8_t value = inner_.In8(port);
        Record(Op::In8, port, value);
        return value;
    }
    std::uint16_t In16(std::uint16_t port) override {
        const std::uint16_t value = inner_.In16(port);
        Record(Op::In16, port, value);
        return value;
    }
    void Out8(std::uint16_t port, std::uint8_t value) override {
        Record(Op::Out8, port, value);
        inner_.Out8(port, value);
    }
    void Out16(std::uint16_t port, std::uint16_t value) override {
        Record(Op::Out16, port, value);
        inner_.Out16(port, value);
    }

private:
    void Record(Op op, std::uint16_t port, std::uint16_t value) {
        if (recording_) accesses_.push_back({op, port, value});
    }
    std::string Render(std::uint16_t base, std::initializer_list<int> offsets, bool writesOnly) const;

    platform::PortIo& inner_;
    bool recording_ = true;
    std::vector<Access> accesses_;
};

}  // namespace sim
