#pragma once
#include <algorithm>
#include <array>
#include <optional>

namespace record {

// The ends of a run that leave the flash chip as it was, whatever came
// before them, so that the drive still holds its firmware: the error codes
// raised only before the erase (the flash mode not entered, 1; the files,
// 2 to 6; a read of the chip, 7; no memory for the image, 11; an unknown
// chip, 12; no image, 13; Esc or a stop request, 14; no drive at the
// position, 15), and the program's own statuses, which carry no code (a
// refused file name, 1; a wrong drive or version, 2; a PC that refused to
// start, 3 to 5; a refused command line, 64). Erasing, writing and
// verifying the chip (8, 9, 10), code 0, a signal and anything else may
// have left the drive without working firmware.
inline constexpr std::array<int, 12> kCodesBeforeChange = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15};
inline constexpr std::array<int, 6> kStatusesBeforeChange = {1, 2, 3, 4, 5, 64};

// By the end's error code where it has one, else by its exit status.
inline bool EndedBeforeChange(std::optional<int> code, int status) {
    if (code) return std::ranges::find(kCodesBeforeChange, *code) != kCodesBeforeChange.end();
    return std::ranges::find(kStatusesBeforeChange, status) != kStatusesBeforeChange.end();
}

}  // namespace record
