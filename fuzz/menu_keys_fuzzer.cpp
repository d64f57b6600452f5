// The stick's menu after a flash that changed the drive and failed, its
// keys from the fuzzer's bytes: each byte pair a gap (0 to 255 ms, so that
// escape sequences come at any pace) and a byte of the terminal, with
// Ctrl-C and Ctrl-Alt-Del among them. Besides the sanitizers: the PC is
// powered off or restarted only after its key came twice in a row as a
// key of its own, and no run starts but from a key that starts one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/menu_world.h"

namespace {

constexpr int kCtrlC = 0x03;       // a stop request, as a signal
constexpr int kCtrlAltDel = 0x7F;  // init's termination request

void Fail(const char* what) {
    std::fprintf(stderr, "menu_keys_fuzzer: %s\n", what);
    std::abort();
}

bool CameTwice(const std::vector<int>& bytes, int lower, int upper) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if ((bytes[i] == lower || bytes[i] == upper) && (bytes[i + 1] == lower || bytes[i + 1] == upper)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    menutest::MenuWorld world;
    world.Put({});
    // Every run fails past its erase: the drive stays unflashed.
    world.runs.next.assign(256, {246, {}});
    world.Type("\r", 10);
    world.Then(100, [] {});
    std::vector<int> letters;  // the bytes that are keys of their own, in order
    bool ctrlAltDel = false;
    for (std::size_t i = 0; i + 1 < size && i < 512; i += 2) {
        const std::uint32_t gapMs = data[i];
        const int byte = data[i + 1];
        if (byte == kCtrlC) {
            world.Then(gapMs, [&] { world.requests.stop = true; });
        } else if (byte == kCtrlAltDel) {
            ctrlAltDel = true;
            world.Then(gapMs, [&] { world.requests.restart = true; });
            letters.push_back('B');
        } else {
            world.Type(std::string(1, static_cast<char>(byte)), gapMs);
            letters.push_back(byte);
        }
    }
    world.Then(2000, [] {});
    world.RunMenu();
    if (world.Called("poweroff") && !CameTwice(letters, 'p', 'P')) Fail("powered off without P twice");
    if (world.Called("reboot") && !CameTwice(letters, 'b', 'B') && !ctrlAltDel) Fail("restarted without B twice");
    const bool runKey = std::any_of(letters.begin(), letters.end(), [](int b) {
        return b == '\r' || b == '\n' || b == 'r' || b == 'R' || b == 'v' || b == 'V';
    });
    if (world.runs.args.size() > 1 && !runKey) Fail("a run without its key");
    return 0;
}
