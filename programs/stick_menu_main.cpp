// The stick's menu on the PC's screen, which busybox's init keeps running
// on tty1: the real-PC 73KV started as /bin/stick-menu, a link to it in the
// stick's initramfs, so that the small PCs' memory holds one copy of the
// libraries both are linked with.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/ansi_console.h"
#include "platform/host/fd_read.h"
#include "platform/host/host_run_stamp.h"
#include "platform/linux/monotonic_clock.h"
#include "stick/menu/linux/child_runs.h"
#include "stick/menu/linux/legacy_disc_check.h"
#include "stick/menu/linux/linux_power.h"
#include "stick/menu/linux/linux_volumes.h"
#include "stick/menu/linux/posix_stick_files.h"
#include "stick/menu/linux/signal_requests.h"
#include "stick/menu/linux/sysfs_block_devices.h"
#include "stick/menu/linux/tty_key_bytes.h"
#include "programs/stick_menu_main.h"
#include "stick/menu/stick_menu.h"

namespace {

// init's Ctrl-Alt-Del sends its termination request to this process's group.
constexpr const char* kPidFile = "/tmp/stick-menu.pid";
constexpr const char* kRunLock = "/tmp/73KV-run.lock";
// The boot CD's initramfs holds this file.
constexpr const char* kBootCdMark = "/lib/stick/boot-cd";
// The stick's boot loaders name its volume serial on the kernel's command line.
constexpr std::string_view kSerialWord = "FSUUID=";
// Seconds, 0 to 9, of the first look for the stick; only tests set it.
constexpr std::string_view kLookWord = "STICK_LOOK_S=";
// The kernel's command line is shorter on every PC it boots.
constexpr std::size_t kMaxCommandLineBytes = 4096;

// "1A2B-3C4D", and nothing else.
bool IsVolumeSerial(const std::string& word) {
    if (word.size() != 9 || word[4] != '-') return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (i != 4 && !std::isxdigit(static_cast<unsigned char>(word[i]))) return false;
    }
    return true;
}

// The kernel's command line, read once: empty where it cannot be read.
std::string CommandLine() { return host::ReadSmallFile("/proc/cmdline", kMaxCommandLineBytes).value_or(""); }

// The value of each word of the command line that begins with name, in order.
std::vector<std::string> WordValues(const std::string& line, std::string_view name) {
    std::vector<std::string> values;
    for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
        if (at != 0 && line[at - 1] != ' ') continue;
        const std::size_t from = at + name.size();
        values.push_back(line.substr(from, line.find(' ', from) - from));
    }
    return values;
}

std::optional<std::string> BootSerial(const std::string& line) {
    for (std::string word : WordValues(line, kSerialWord)) {
        word = word.substr(0, 9);
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (IsVolumeSerial(word)) return word;
    }
    return std::nullopt;
}

// The first look's length: the default, or a shorter one that the stick's
// boot tests put on the command line (no boot loader of the stick does), so
// that a boot without the stick's partition says so without waiting 20 s.
std::uint32_t FirstLookMs(const std::string& line, std::uint32_t defaultMs) {
    for (const std::string& word : WordValues(line, kLookWord)) {
        if (word.size() != 1 || !std::isdigit(static_cast<unsigned char>(word[0]))) continue;
        return std::min<std::uint32_t>(static_cast<std::uint32_t>(word[0] - '0') * 1000, defaultMs);
    }
    return defaultMs;
}

void WritePidFile() {
    const int fd = ::open(kPidFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Unwritten, init cannot pass Ctrl-Alt-Del on; the keys P and B still work.
    [[maybe_unused]] const ssize_t wrote = ::write(fd, pid.data(), pid.size());
    ::close(fd);
}

}  // namespace

int StickMenuMain() {
    host::AnsiConsole console;
    menu::TtyKeyBytes keys;
    realpc::MonotonicClock clock;
    host::HostRunStamp stamp;
    menu::SignalRequests requests;
    menu::SysfsBlockDevices devices;
    menu::LinuxVolumes volumes;
    menu::PosixStickFiles files;
    menu::ChildRuns runs(kRunLock);
    menu::LinuxPower power;
    WritePidFile();

    menu::MenuSetup setup;
    const std::string commandLine = CommandLine();
    setup.bootSerial = BootSerial(commandLine);
    setup.firstLookMs = FirstLookMs(commandLine, setup.firstLookMs);
    setup.bootCd = ::access(kBootCdMark, F_OK) == 0;
    setup.discInDrive = menu::DiscInALegacyDrive;
    const menu::MenuSystem system{console, keys, clock, stamp, requests, devices, volumes, files, runs, power};
    menu::StickMenu(system, setup).Run();
    return 0;
}
