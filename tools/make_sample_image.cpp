// Writes the sample image that the simulated-PC build carries: 57872 bytes
// from a fixed pseudo-random sequence. It is not drive firmware; it only gives
// the simulated flash chips something of the real image's size to hold.
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_image <output.bin>\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make_sample_image: cannot write %s\n", argv[1]);
        return 1;
    }
    constexpr std::uint32_t kSampleLength = 57872;
    std::uint32_t state = 0x73C0FFEEu;  // xorshift32, fixed seed
    for (std::uint32_t i = 0; i < kSampleLength; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::fputc(static_cast<int>(state >> 24), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
