#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ide/channel_discovery.h"
#include "ide/ide_port_table.h"
#include "platform/platform.h"
#include "sim/atapi_device.h"
#include "sim/ide_channel.h"
#include "sim/machine.h"
#include "sim/pc_setup.h"
#include "sim/port_trace.h"
#include "sim/scripted_keyboard.h"
#include "sim/screen_model.h"
#include "sim/sim_file_store.h"
#include "sim/sim_heap.h"
#include "sim/sim_identity.h"
#include "sim/sim_process.h"
#include "sim/sim_run_stamp.h"
#include "sim/sim_service_log.h"
#include "sim/sim_system_files.h"
#include "sim/target_drive.h"

namespace sim {

// One simulated PC with everything the system reaches bound to it: the
// platform's ports go through a trace to the machine's bus, on which sit the
// IDE channels (the legacy pair and those of the setup) with its devices.
class Pc {
public:
    Pc() : Pc(PcSetup{}) {}
    explicit Pc(Machine::Options options) : Pc(WithMachine(options)) {}
    explicit Pc(const PcSetup& setup);
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    Machine machine;
    ScreenModel screen;
    ScriptedKeyboard keyboard{machine, screen};
    SimProcess process;
    SimHeap heap;
    SimFileStore files;
    SimServiceLog log{files};
    SimIdentity identity;
    SimRunStamp stamp;
    platform::ServiceRecords records{log, identity, stamp};
    PortTrace trace{machine};
    platform::Platform platform{trace, screen, keyboard, machine, machine, process, heap, files, &records};

    // 0 for IDE #1 at 0x1F0, 1 for IDE #2 at 0x170, then the setup's.
    IdeChannel& Channel(int index) { return *channels_[index]; }
    // What the PC's kernel tells of its channels, as sysfs and procfs.
    SimSystemFiles& SystemFiles() { return system_; }
    // The channels the search of those files finds, with the channels the
    // user named: what the real PC's 73KV would be given on this PC.
    ide::DiscoveredChannels Discover(std::span<const ide::IdeChannel> named = {});
    ChannelDevice& Device(ide::IdePosition position);
    // Every command written to the position while it was selected.
    const std::vector<std::uint8_t>& CommandsTo(ide::IdePosition position) const;
    // The target drive at the position; std::logic_error when there is none.
    TargetDrive& Drive(ide::IdePosition position);
    // The ATAPI device at the position, or the packet side of the target drive.
    AtapiDevice& Atapi(ide::IdePosition position);
    FlashChip& Chip(ide::IdePosition position) { return Drive(position).Chip(); }
    template <class ChipModel>
    ChipModel& ChipAs(ide::IdePosition position) {
        return dynamic_cast<ChipModel&>(Chip(position));
    }
    // The protocol faults of every target drive, each led by its position.
    std::vector<std::string> ProtocolFaults();

private:
    static PcSetup WithMachine(Machine::Options options) {
        PcSetup setup;
        setup.machine = options;
        return setup;
    }

    SimSystemFiles system_;
    std::vector<std::unique_ptr<IdeChannel>> channels_;
};

}  // namespace sim
