// The stick's menu on the PC's screen, which busybox's init keeps running
// on tty1: the real-PC 73KV started as /bin/stick-menu, a link to it in the
// stick's initramfs, so that the small PCs' memory holds one copy of the
// libraries both are linked with.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <string>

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

std::optional<std::string> BootSerial() {
    const std::string line = host::ReadSmallFile("/proc/cmdline", kMaxCommandLineBytes).value_or("");
    for (std::size_t at = line.find(kSerialWord); at != std::string::npos; at = line.find(kSerialWord, at + 1)) {
        if (at != 0 && line[at - 1] != ' ') continue;
        std::string word = line.substr(at + kSerialWord.size(), 9);
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (IsVolumeSerial(word)) return word;
    }
    return std::nullopt;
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
    setup.bootSerial = BootSerial();
    setup.bootCd = ::access(kBootCdMark, F_OK) == 0;
    setup.discInDrive = menu::DiscInALegacyDrive;
    const menu::MenuSystem system{console, keys, clock, stamp, requests, devices, volumes, files, runs, power};
    menu::StickMenu(system, setup).Run();
    return 0;
}
