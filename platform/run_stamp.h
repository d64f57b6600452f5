#pragma once
#include <cstdint>
#include <string>

namespace platform {

// When a record is written and which run wrote it.
class RunStamp {
public:
    virtual ~RunStamp() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t UnixSeconds() = 0;
    // An identifier no other run has: 32 hexadecimal digits.
    virtual std::string NewRunId() = 0;
};

}  // namespace platform
