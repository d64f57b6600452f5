#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The trace of a run (--trace FILE): every value the system takes from
// outside, kept beside the run so that the run can be replayed without the
// drive. The system only says where it goes and when it must be on the disk.
class RunTrace {
public:
    struct Result {
        bool done;
        std::string reason;  // the system's words for a failure, for the user
    };
    // What the trace holds once it is ended, for the end record.
    struct Sealed {
        bool made = false;   // false: no file was made (the run ended before)
        std::uint64_t bytes = 0;
        std::string sha256;  // of the whole file
        // Where the trace stops short of the run's end, when writing it failed.
        std::optional<std::uint64_t> stopsAtEvent;
    };

    virtual ~RunTrace() = default;
    // Makes FILE new, as a backup is made: never replacing a file, never
    // through a link. What the run has done so far goes into it. Past
    // budgetBytes (0: none) nothing more is written: the trace stops there,
    // so that what comes after it on the same disk (the end record) finds room.
    virtual Result Open(std::string_view path, std::uint64_t budgetBytes) = 0;
    // Everything so far is on the disk: before the chip is changed.
    virtual Result Flush() = 0;
    // Ends the trace with the run's exit status; nothing after it is kept.
    virtual Sealed Seal(int status) = 0;
};

}  // namespace platform
