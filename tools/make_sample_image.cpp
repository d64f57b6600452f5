// Writes the sample image that the simulated-PC build carries.
#include <cstdio>

#include "tools/sample_image.h"

// Exit status: 2 for wrong arguments, 1 for a file not fully written, 0 otherwise.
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
    const auto bytes = tools::SampleImage();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose also flushes buffered bytes, so a failure that shows only then still gives status 1.
    return std::fclose(out) == 0 && written ? 0 : 1;
}
