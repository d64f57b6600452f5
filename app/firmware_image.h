#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace app {

// The image the program carries: its length as decimal text and its bytes.
// A build without an image carries kImagePlaceholder as its size text.
struct FirmwareImage {
    const char* sizeText;
    std::span<const std::uint8_t> imageData;
};

inline constexpr const char* kImagePlaceholder = "API_IMAGE_SIZE";

// The flash window takes images of 1 to 65536 bytes.
inline constexpr std::uint32_t kMaxImageBytes = 65536;

// The length of the image, or none when there is none: the placeholder, a
// length out of range or one that the carried bytes do not cover.
std::optional<std::uint32_t> ImageLength(const FirmwareImage& image);
// The 16-bit sum of the image's bytes: the checksum a run shows once it has
// written them.
std::uint16_t ImageChecksum(const FirmwareImage& image, std::uint32_t length);

// Defined by the image library that each executable links (generated at
// build time); the core itself only ever takes an image as an argument.
extern const FirmwareImage kEmbeddedImage;

}  // namespace app
