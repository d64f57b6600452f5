/*
 * Sits between the program and the simulated machine and aborts the process as soon as a run
 * breaks one of its rules. Port accesses are checked first and then passed on, and from them it
 * keeps which unit each channel has selected, whether its interrupt is masked, and which positions
 * are in flash mode and have answered ready. ChipAltering holds the first change of a chip against
 * that state and against the screen. Exiting and Finish then compare the end of the run with the
 * listed messages and with what has to be put back. Bind has to come first, since everything else
 * goes through the pointers it stores.
 */
#include "fuzz/run_monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzzed_keyboard.h"
#include "fuzz/timed_stop_process.h"
#include "sim/machine.h"

namespace fuzz {

namespace {

constexpr std::uint16_t kRefreshPort = 0x61;
// This and the next are offsets from a channel's command base, while the refresh port above is a
// full address.
constexpr std::uint16_t kDriveHead = 6;
constexpr std::uint16_t kCommand = 7;
constexpr std::uint8_t kDeviceBit = 0x10;
// Written to the command port, these two put a drive into flash mode and take it out again.
constexpr std::uint8_t kEnter = 0x80;
constexpr std::uint8_t kLeave = 0x81;
constexpr std::uint8_t kFlashReady = 0x70;

// The exit statuses docs/options-and-statuses.md lists, each with what the screen (or, for
// the name check, standard output) must show.
struct ListedStatus {
    int status;
    std::string_view message;
};
// A status missing here is a violation in itself, so a new exit status needs a row. Status 1's
// text is compared whole, the others' are looked for inside the output, and for status 2 the check
// spells out its two full messages itself.
constexpr std::array<ListedStatus, 19> kListedStatuses = {{
    {0, "P A S S"},
    {1, "\nError FileName!!!\n"},
    {2, "is wrong!"},
    {64, "73KV --help"},
    {254, "fail to initial IDE port, check the IDE port!"},
    {253, "fail to open output file!"},
    {252, "fail to open input file!"},
    {251, "fail to write output file!"},
    {250, "fail to read input file!"},
    {249, "input file format mismatched!"},
    {248, "fail to read flash!"},
    {247, "fail to write flash!"},
    {246, "fail to erase flash!"},
    {245, "verify flash failed!"},
    {244, "fail to allocate memory!"},
    {243, "fail to identify the flash type!"},
    {242, "fail to upgrade memory buffer!"},
    {241, "Abort by user!"},
    {240, "Error Selection"},
}};

// The position prompt's start, the same for every task.
constexpr std::string_view kPrompt = "Please Choice ";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

// Only addresses are kept, so all six objects have to outlive the run being watched.
void RunMonitor::Bind(platform::PortIo& inner, sim::Machine& machine, const sim::ScreenModel& screen,
                      const FuzzedKeyboard& keyboard, const TimedStopProcess& process,
                      const ide::ChannelList& channels) {
    list_ = &channels;
    inner_ = &inner;
    machine_ = &machine;
    screen_ = &screen;
    keyboard_ = &keyboard;
    process_ = &process;
}

// The 16-bit subtraction wraps for ports below the base, so one comparison covers both ends of the
// block. A port in no channel's block gives -1.
int RunMonitor::ChannelOf(std::uint16_t port) const {
    for (std::size_t channel = 0; channel < list_->Count(); ++channel) {
        if (static_cast<std::uint16_t>(port - (*list_)[channel].commandBase) < ide::kCommandBlockPorts) {
            return static_cast<int>(channel);
        }
    }
    return -1;
}

int RunMonitor::ControlOf(std::uint16_t port) const {
    for (std::size_t channel = 0; channel < list_->Count(); ++channel) {
        if (port == (*list_)[channel].controlPort) return static_cast<int>(channel);
    }
    return -1;
}

// Runs before the access is passed on, so a stray one never reaches the machine. The refresh port
// and the channels' command and control ports are let through here; what may be done with a
// control port is decided by In8 and Out8.
void RunMonitor::Access(std::uint16_t port) {
    if (port != kRefreshPort && ChannelOf(port) < 0 && ControlOf(port) < 0) {
        char what[64];
        std::snprintf(what, sizeof what, "access to port 0x%04X", port);
        Violation(what);
    }
    if (machine_->NowNs() > maxNs_) Violation("the run takes longer than its bound");
    ++accesses_;
}

std::uint8_t RunMonitor::In8(std::uint16_t port) {
    Access(port);
    const std::uint8_t value = inner_->In8(port);
    const int channel = ChannelOf(port);
    if (ControlOf(port) >= 0) Violation("a read of a control port");
    // The ready value counts only when read from the command port's address, as the status, and
    // only while the selected position is in flash mode. The same value read earlier proves
    // nothing about the entry.
    if (channel >= 0 && port - (*list_)[channel].commandBase == kCommand && value == kFlashReady) {
        const int position = PositionOn(channel);
        if (inFlashMode_[position]) readySinceEntry_[position] = true;
    }
    return value;
}

std::uint16_t RunMonitor::In16(std::uint16_t port) {
    Access(port);
    return inner_->In16(port);
}

// The checks and the state changes come before the write is passed on, so a forbidden command is
// reported without having reached a drive.
void RunMonitor::Out8(std::uint16_t port, std::uint8_t value) {
    Access(port);
    if (const int control = ControlOf(port); control >= 0) {
        if (!(*list_)[control].setNien || value != ide::kDeviceControlNien) {
            Violation("a write to a control port other than nIEN where it is wanted");
        }
        channels_[control].masked = true;
    }
    const int channel = ChannelOf(port);
    if (channel >= 0) {
        const std::uint16_t offset = port - (*list_)[channel].commandBase;
        // Applies just to channels that want nIEN: the control write above has to come before the
        // first command there.
        if (offset == kCommand && (*list_)[channel].setNien && !channels_[channel].masked) {
            Violation("a command on a channel before its drive's interrupt was masked");
        }
        // Commands go to the unit selected last, so this has to be followed to know which position
        // they reach: 0xA0 gives unit 0, 0xB0 gives unit 1.
        if (offset == kDriveHead) channels_[channel].unit = (value & kDeviceBit) != 0 ? 1 : 0;
        if (offset == kCommand && (value == kEnter || value == kLeave)) {
            const int position = PositionOn(channel);
            // Choice is negative until the user has picked a position. Tested first, so that a
            // command sent too early gets its own message and not one about a wrong position.
            if (keyboard_->Choice() < 0) Violation("vendor command before the user chose a position");
            if (position != keyboard_->Choice()) {
                Violation("vendor command to position " + std::to_string(position) + ", chosen " +
                          std::to_string(keyboard_->Choice()));
            }
            inFlashMode_[position] = value == kEnter;
            // Cleared on entering and on leaving, so a ready answer from an earlier entry can't
            // vouch for a later one.
            readySinceEntry_[position] = false;
        }
    }
    inner_->Out8(port, value);
}

void RunMonitor::Out16(std::uint16_t port, std::uint16_t value) {
    Access(port);
    inner_->Out16(port, value);
}

// Looks only at the text after the last prompt. It accepts either the "not detected" line or a
// model and version of the right form, and both of those lines have to be there.
bool RunMonitor::ChecksReported() const {
    const std::string& transcript = screen_->Transcript();
    const std::size_t prompt = transcript.rfind(kPrompt);
    if (prompt == std::string::npos) return false;
    const std::string_view after = std::string_view(transcript).substr(prompt);
    if (Contains(after, "drive not detected.")) return true;
    const std::size_t device = after.find("\nDevice : ");
    const std::size_t version = after.find("\nFirmware version : ");
    if (device == std::string_view::npos || version == std::string_view::npos) return false;
    // 10 and 20 are the lengths of the two labels searched for above, including their newline, and
    // have to change with them.
    const std::string_view model = after.substr(device + 10);
    const std::string_view firmware = after.substr(version + 20);
    // The third character of the version is left open: "73KV" passes, "7350" doesn't. The length
    // is tested first so that the indexing stays in range.
    return model.substr(0, 17) == "ATAPI-CDROM-DRIVE" && firmware.size() >= 4 && firmware[0] == '7' &&
           firmware[1] == '3' && firmware[3] == 'V';
}

// Only the first change of a chip in a run is checked; later calls return at once. The three
// conditions are the chosen position, the drive's checks on the screen, and an entry into flash
// mode answered with ready.
void RunMonitor::ChipAltering(int position) {
    if (altered_) return;
    altered_ = true;
    if (position != keyboard_->Choice()) Violation("a chip not on the chosen drive is erased or written");
    if (!ChecksReported()) Violation("a chip is erased or written before the drive's checks passed");
    if (!inFlashMode_[position] || !readySinceEntry_[position]) {
        Violation("a chip is erased or written before the drive entered flash mode");
    }
}

void RunMonitor::ExpectMessageFor(int status, bool exitedFromInside) const {
    const auto* listed = std::find_if(kListedStatuses.begin(), kListedStatuses.end(),
                                      [&](const ListedStatus& s) { return s.status == status; });
    // Violation doesn't return, so the row is valid for the rest of the function.
    if (listed == kListedStatuses.end()) Violation("exit status " + std::to_string(status) + " is not listed");
    const std::string& transcript = screen_->Transcript();
    switch (status) {
        case 0:
            // --help and --version answer on standard output alone.
            if (transcript.empty() && !process_->Stdout().empty()) return;
            if (exitedFromInside || (!Contains(transcript, listed->message) && !Contains(transcript, "PPPPPPPPPPP"))) {
                Violation("status 0 without the PASS banner");
            }
            return;
        case 1:
            if (process_->Stdout() != listed->message || !transcript.empty()) {
                Violation("status 1 without exactly the file-name message");
            }
            return;
        case 2:
            // The message has to be the very last text on the screen, and the program must have
            // returned rather than exited from inside.
            if (exitedFromInside ||
                !(transcript.ends_with("\nDrive ID is wrong!") || transcript.ends_with("\nDrive version is wrong!"))) {
                Violation("status 2 without the drive's message last");
            }
            return;
        case 64:
            if (!transcript.empty() || !Contains(process_->Stderr(), listed->message)) {
                Violation("status 64 without the usage on standard error alone");
            }
            return;
        // Takes 240 to 254. For 246 the screen has to hold ">>>ERR:fail to erase flash!" after two
        // newlines and with one behind it, plus either the small or the large FAIL banner.
        default:
            // A failure found before the upgrader exists (an option's file)
            // returns instead of exiting.
            if (!Contains(transcript, "\n\n>>>ERR:" + std::string(listed->message) + "\n") ||
                (!Contains(transcript, ">>>F A I L !") && !Contains(transcript, "FFFFFFFFFFF"))) {
                Violation("status " + std::to_string(status) + " without its message and the FAIL banner");
            }
            return;
    }
}

void RunMonitor::Finish(int status, bool exitedFromInside, std::size_t liveHeapBlocks) {
    // FUZZ_SHOW_RUN=1 shows how each run ended, for reading what an input does.
    if (const char* show = std::getenv("FUZZ_SHOW_RUN"); show != nullptr && *show == '1') {
        std::fprintf(stderr, "=== status %d after %llu port accesses, %.3f s simulated; screen:\n%s\n=== end\n", status,
                     static_cast<unsigned long long>(accesses_), machine_->NowNs() / 1e9,
                     screen_->Transcript().c_str());
    }
    // Access tests the time only at port accesses; this catches time spent after the last one.
    if (machine_->NowNs() > maxNs_) Violation("the run takes longer than its bound");
    ExpectMessageFor(status, exitedFromInside);
    // exited_ is set by Exiting, so a run reported as exited has to have passed through it, and
    // one that returned must not have.
    if (exitedFromInside != exited_) Violation("the process's exit and the end of the run disagree");
    ExpectPutBack(status, liveHeapBlocks);
}

// The status isn't known at this point. -1 stands in for it and can't equal 2, so heap blocks
// still held count as a violation here.
void RunMonitor::Exiting(std::size_t liveHeapBlocks) {
    exited_ = true;
    ExpectPutBack(-1, liveHeapBlocks);
}

// Each position that was sent the enter command has to have been sent the leave since, and the
// timer vector has to be the BIOS handler again.
void RunMonitor::ExpectPutBack(int status, std::size_t liveHeapBlocks) const {
    for (int position = 0; position < list_->PositionCount(); ++position) {
        if (inFlashMode_[position]) Violation("position " + std::to_string(position) + " was not sent the leave");
    }
    if (machine_->ReadTickVector() != &sim::Machine::BiosTickHandler) Violation("the tick vector is not restored");
    // A quiet stop leaves the image's blocks to the end of the process.
    if (status != 2 && liveHeapBlocks != 0) Violation(std::to_string(liveHeapBlocks) + " heap blocks left");
}

// Shows the end of the screen, where the run stopped: of 4000 characters, those from 2500 on.
// Callers rely on the abort and do not guard the code after a call.
void RunMonitor::Violation(const std::string& what) const {
    const std::string& transcript = screen_->Transcript();
    const std::size_t shown = std::min<std::size_t>(transcript.size(), 1500);
    std::fprintf(stderr,
                 "\n=== run property broken: %s\n=== after %llu port accesses, %.3f s simulated\n"
                 "=== screen (last %zu characters):\n%s\n=== end\n",
                 what.c_str(), static_cast<unsigned long long>(accesses_), machine_->NowNs() / 1e9, shown,
                 transcript.c_str() + transcript.size() - shown);
    std::abort();
}

}  // namespace fuzz
