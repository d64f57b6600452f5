// /init of the stick, the CD and the floppy's stick, built for a 486: the
// kernel starts on any PC, but busybox and 73KV are built for a processor
// with CMOV (a Pentium Pro, Pentium II or later) and die at their first
// CMOV elsewhere. This checks the processor first: with CMOV it becomes the
// start-up (/bin/stick-init); without, it says on the screen what the PC
// lacks and waits for the technician to switch it off or press
// Ctrl-Alt-Del, which the kernel takes as a restart.
//
// Freestanding: no C library (the i386 one uses CMOV too), the kernel's
// calls through processor_check.S.

extern "C" long linux_call(long number, long a, long b, long c);
extern "C" int processor_has_cmov();

namespace {

// The i386 kernel's call numbers.
constexpr long kWrite = 4, kOpen = 5, kExecve = 11, kMount = 21, kPause = 29;
constexpr long kWriteOnly = 1;

constexpr char kStartUp[] = "/bin/stick-init";
constexpr char kNoCmov[] =
    "\r\n"
    "73KV: this PC's processor has no CMOV instruction: it is a Pentium, a\r\n"
    "Pentium MMX, a K6, a 486 or older. 73KV and the stick's start-up need a\r\n"
    "Pentium Pro, Pentium II, Celeron, Athlon or later.\r\n"
    "Switch the PC off, or press Ctrl-Alt-Del to start it again.\r\n";
constexpr char kNoStartUp[] = "\r\n73KV: the start-up /bin/stick-init did not run. Switch the PC off.\r\n";

template <unsigned long N>
void Say(const char (&text)[N]) {
    // The initramfs has no /dev/console of its own: the kernel's devtmpfs
    // brings it.
    linux_call(kMount, reinterpret_cast<long>("dev"), reinterpret_cast<long>("/dev"),
               reinterpret_cast<long>("devtmpfs"));
    const long console = linux_call(kOpen, reinterpret_cast<long>("/dev/console"), kWriteOnly, 0);
    if (console >= 0) {
        linux_call(kWrite, console, reinterpret_cast<long>(text), N - 1);
    }
}

}  // namespace

extern "C" [[noreturn]] void processor_check_main(long* stack) {
    char** const arguments = reinterpret_cast<char**>(stack + 1);
    char** const environment = arguments + stack[0] + 1;
    if (processor_has_cmov()) {
        arguments[0] = const_cast<char*>(kStartUp);
        linux_call(kExecve, reinterpret_cast<long>(kStartUp), reinterpret_cast<long>(arguments),
                   reinterpret_cast<long>(environment));
        Say(kNoStartUp);
    } else {
        Say(kNoCmov);
    }
    // As the first process, it ends only with the PC: its end would be a
    // kernel panic.
    for (;;) {
        linux_call(kPause, 0, 0, 0);
    }
}
