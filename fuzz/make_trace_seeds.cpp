// The trace target's seeds, from traces of tests/traces: each file as it
// is, and its contents past the magic and the version, as the target takes
// an input that is no frame.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "trace/trace_format.h"
#include "trace/trace_reader.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const trace::TraceReadResult read = trace::ReadTrace(file);
        if (!read.trace) return 1;
        const std::string name = folder + "/" + std::to_string(i);
        std::ofstream(name + ".trace", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                               static_cast<std::streamsize>(file.size()));
        const std::vector<std::uint8_t>& contents = read.trace->contents;
        const std::size_t past = trace::kMagic.size() + 1;
        std::ofstream(name + ".contents", std::ios::binary)
            .write(reinterpret_cast<const char*>(contents.data() + past),
                   static_cast<std::streamsize>(contents.size() - past));
    }
    return 0;
}
