#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tools {

// The most an image may hold: the 64 KiB that the drive's flash window reaches.
inline constexpr std::size_t kMaxImageBytes = 65536;

// Reads a whole image from in. False, with why in error, when a read fails
// part-way (a truncated image must never pass for the whole one), or when
// the image is empty or larger than kMaxImageBytes.
inline bool ReadImageFile(std::FILE* in, std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    unsigned char chunk[4096];
    // One byte past the largest image is enough to know it is too large.
    while (bytes.size() <= kMaxImageBytes) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, in);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(in) != 0) {
        error = std::string("read failed after ") + std::to_string(bytes.size()) + " bytes: " + std::strerror(errno);
        return false;
    }
    if (bytes.empty() || bytes.size() > kMaxImageBytes) {
        error = bytes.empty() ? "it is empty" : "it has more than 65536 bytes";
        error += "; it must have 1 to 65536";
        return false;
    }
    return true;
}

}  // namespace tools
