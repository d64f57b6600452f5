#pragma once
#include <cstdint>
#include <span>

namespace app {

// The image the program carries: its length as decimal text and its bytes.
// A build without an image carries kImagePlaceholder as its size text.
struct FirmwareImage {
    const char* sizeText;
    std::span<const std::uint8_t> imageData;
};

inline constexpr const char* kImagePlaceholder = "API_IMAGE_SIZE";

// Defined by the image library that each executable links (generated at
// build time); the core itself only ever takes an image as an argument.
extern const FirmwareImage kEmbeddedImage;

}  // namespace app
