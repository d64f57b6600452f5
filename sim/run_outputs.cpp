#include "sim/run_outputs.h"

#include <iostream>

#include "sim/jedec_flash_chip.h"
#include "sim/screen_svg.h"

namespace sim {

namespace {

bool CreateFile(std::ofstream& out, const std::string& name, std::string& failed) {
    if (name.empty()) return true;
    out.open(name, std::ios::binary | std::ios::trunc);
    if (!out) failed = "cannot create " + name;
    return static_cast<bool>(out);
}

void Closed(std::ofstream& out, const std::string& name) {
    out.close();
    if (!name.empty() && out.fail()) std::cerr << "73KV: could not write " << name << "\n";
}

}  // namespace

std::string RunOutputs::Create(const Files& files) {
    files_ = files;
    std::string failed;
    (void)(CreateFile(flash_, files.flash, failed) && CreateFile(trace_, files.trace, failed) &&
           CreateFile(screenshot_, files.screenshot, failed));
    return failed;
}

platform::PortIo& RunOutputs::Bus(Machine& machine) {
    if (files_.trace.empty()) return machine;
    log_ = std::make_unique<PortLog>(machine, machine, trace_);
    return *log_;
}

void RunOutputs::Finish(Pc& pc) {
    if (finished_) return;
    finished_ = true;
    if (!files_.flash.empty()) {
        if (auto* jedec = dynamic_cast<JedecFlashChip*>(&pc.Chip(files_.flashPosition))) {
            const auto& contents = jedec->Contents();
            flash_.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
        }
        Closed(flash_, files_.flash);
    }
    if (log_) log_->Flush();
    Closed(trace_, files_.trace);
    if (!files_.screenshot.empty()) screenshot_ << ScreenSvg(pc.screen);
    Closed(screenshot_, files_.screenshot);
}

}  // namespace sim
