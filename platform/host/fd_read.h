#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Reads fd to its end into bytes, taking at most maxBytes + 1 of them, so
// that more than maxBytes tells a file over the limit. sizeHint, the size
// the file had when opened, sizes the buffer; it grows should the file have
// grown. 0, or the errno of a failed read.
int ReadUpTo(int fd, std::size_t maxBytes, std::size_t sizeHint, std::vector<std::uint8_t>& bytes);

}  // namespace host
