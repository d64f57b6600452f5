#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Reads fd to its end into bytes, taking at most maxBytes + 1 of them, so
// that more than maxBytes tells a file over the limit. sizeHint, the size
// the file had when opened, sizes the buffer; it grows should the file have
// grown. 0, or the errno of a failed read.
int ReadUpTo(int fd, std::size_t maxBytes, std::size_t sizeHint, std::vector<std::uint8_t>& bytes);

// The first maxBytes of a small file of the kernel's (/proc, /sys) as text;
// none when it cannot be opened or read.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes);

}  // namespace host
