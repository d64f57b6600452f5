/*
 * Checks, creates, fills and closes the files a simulated run leaves behind. Check keeps the names
 * and the places found for them, Create opens the files, Bus puts a PortLog in front of the
 * machine if the trace file is open, and Finish writes and closes them. The calls need that order,
 * since the later ones rely on members the earlier ones set.
 */
#include "sim/run_outputs.h"

#include <iostream>
#include <string_view>

#include "platform/host/fd_write.h"
#include "platform/printable_text.h"
#include "sim/jedec_flash_chip.h"
#include "sim/screen_svg.h"

namespace sim {

namespace {

void Tell(const std::string& text) { std::cerr << "73KV: " << platform::Printable(text) << "\n"; }

// Fails with what is wrong when the output cannot be made.
bool Reachable(const std::string& name, std::optional<ConfinedPlace>& place, std::string& failed) {
    // An empty name means the file is not wanted, which is no failure.
    if (name.empty()) return true;
    std::string why;
    place = FindPlace("", name, why);
    if (place && Vacant(*place, why)) return true;
    failed = "cannot create " + name + ": " + why;
    return false;
}

void Closed(OwnedFd& file, bool written, const std::string& name) {
    // Close comes first in the test, so the file is closed even when writing it failed.
    if (!file.Close() || !written) Tell("could not write " + name);
}

}  // namespace

std::string RunOutputs::Check(const Files& files) {
    flash_.name = files.flash;
    flashPosition_ = files.flashPosition;
    trace_.name = files.trace;
    screenshotName_ = files.screenshot;
    std::string failed;
    (void)(Reachable(flash_.name, flash_.place, failed) && Reachable(trace_.name, trace_.place, failed));
    return failed;
}

std::string RunOutputs::Create() {
    std::string failed = CreateAll({&flash_, &trace_});
    if (failed.empty() && !screenshotName_.empty()) {
        screenshot_.open(screenshotName_, std::ios::binary | std::ios::trunc);
        if (!screenshot_) failed = "cannot create " + screenshotName_;
    }
    // Nothing is left of a run that does not start.
    if (!failed.empty()) RemoveAll({&flash_, &trace_});
    return failed;
}

platform::PortIo& RunOutputs::Bus(Machine& machine) {
    if (!trace_.file.Ok()) return machine;
    traceStream_ = std::make_unique<FdOutputStream>(trace_.file.Get());
    // The log refers to the machine and the stream without owning them, so both must outlive its
    // use.
    log_ = std::make_unique<PortLog>(machine, [&machine] { return machine.NowNs(); }, *traceStream_);
    return *log_;
}

void RunOutputs::Finish(Pc& pc) {
    if (finished_) return;
    finished_ = true;
    if (flash_.file.Ok()) {
        bool written = true;
        // With a chip of another class nothing is written and the file stays empty.
        if (auto* jedec = dynamic_cast<JedecFlashChip*>(&pc.Chip(flashPosition_))) {
            const auto& contents = jedec->Contents();
            written = host::WriteAll(flash_.file.Get(),
                                     std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
        }
        Closed(flash_.file, written, flash_.name);
    }
    if (trace_.file.Ok()) {
        bool written = true;
        if (log_) {
            log_->Flush();
            written = static_cast<bool>(traceStream_->flush());
        }
        Closed(trace_.file, written, trace_.name);
    }
    if (!screenshotName_.empty()) {
        screenshot_ << ScreenSvg(pc.screen);
        screenshot_.close();
        // Asked after close, so that an error in writing the last buffered bytes counts too.
        if (screenshot_.fail()) Tell("could not write " + screenshotName_);
    }
}

}  // namespace sim
