#pragma once
// A PC for the stick's menu: a virtual clock, keys typed at given moments,
// sticks put in and pulled out of a tree of its own (read by the real
// sysfs backend), mounts that link a stick's files to the mount point, and
// 73KV runs that end as a test says. Each fake notes what it was asked in
// calls.
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stick/menu/linux/posix_stick_files.h"
#include "stick/menu/linux/sysfs_block_devices.h"
#include "stick/menu/stick_menu.h"
#include "tests/support/temporary_folder.h"

namespace menutest {

namespace fs = std::filesystem;

inline constexpr std::int64_t kStartSeconds = 1769869503;  // 2026-01-31 14:25:03 UTC
inline constexpr char kStamp[] = "20260131-142503";
inline constexpr std::uint32_t kDefaultSerial = 0x73C0FFEE;

// A FAT16 or FAT32 boot sector with its extended fields.
inline std::vector<std::uint8_t> BootSector(const std::string& label, std::uint32_t serial, bool dirty = false,
                                            bool fat32 = false) {
    std::vector<std::uint8_t> sector(512);
    sector[0] = 0xEB;
    sector[11] = 0x00;  // 512 bytes a sector
    sector[12] = 0x02;
    if (!fat32) sector[22] = 48;  // sectors of one FAT
    const std::size_t at = fat32 ? 64 : 36;
    sector[at] = 0x80;
    sector[at + 1] = dirty ? 1 : 0;
    sector[at + 2] = 0x29;
    for (int i = 0; i < 4; ++i) sector[at + 3 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    for (std::size_t i = 0; i < 11; ++i) sector[at + 7 + i] = i < label.size() ? label[i] : ' ';
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

class MenuWorld;

struct VirtualClock final : platform::Clock {
    std::uint64_t nowUs = 0;
    std::uint32_t NowHundredths() override { return static_cast<std::uint32_t>(nowUs / 10000); }
    void WaitMs(std::uint32_t ms) override { nowUs += std::uint64_t{ms} * 1000; }
    std::uint64_t NowMicros() override { return nowUs; }
};

struct FixedStamp final : platform::RunStamp {
    std::int64_t seconds = kStartSeconds;
    std::int64_t UnixSeconds() override { return seconds; }
    std::string NewRunId() override { return "0"; }
};

struct TextConsole final : platform::Console {
    std::string text;
    void SetTextMode() override {}
    void Clear() override { text += "[clear]\n"; }
    void SetTextColor(std::uint8_t) override {}
    void SetBackground(platform::Background) override {}
    void Write(std::string_view written) override { text += written; }
};

// What happens at a moment: a byte typed, or a step of the test.
struct Event {
    std::uint64_t atUs;
    int byte;  // -1: a step
    std::function<void()> step;
};

class ScriptedKeys final : public menu::KeyBytes {
public:
    explicit ScriptedKeys(MenuWorld& world) : world_(world) {}
    int NextByte(std::uint32_t timeoutMs) override;
    void Discard() override;
    // Bytes in the terminal's buffer, not yet read: typed while 73KV ran.
    std::deque<std::uint8_t> typedAhead;

private:
    MenuWorld& world_;
};

struct FlagRequests final : menu::Requests {
    bool stop = false;
    bool restart = false;
    bool TakeStop() override { return std::exchange(stop, false); }
    bool TakeRestart() override { return std::exchange(restart, false); }
};

class LinkVolumes final : public menu::Volumes {
public:
    explicit LinkVolumes(MenuWorld& world) : world_(world) {}
    bool Mount(const std::string& device, const std::string& point, bool readOnly) override;
    bool Unmount(const std::string& point) override;
    void Detach(const std::string& point) override;
    std::optional<Mounted> At(const std::string& point) override;
    std::optional<std::uint64_t> FreeKiB(const std::string& point) override;
    void Sync() override;
    std::map<std::string, Mounted> mounted;
    std::optional<std::uint64_t> freeKiB;      // free on the stick, whatever its files
    std::optional<std::uint64_t> stickKiB;     // or the stick's size, less its files

private:
    MenuWorld& world_;
};

// How a run ends and what it does meanwhile.
struct RunScript {
    int status = 0;
    std::function<void()> during;  // keys typed, a stick put in, a signal
};

class ScriptedRuns final : public menu::Runs {
public:
    explicit ScriptedRuns(MenuWorld& world) : world_(world) {}
    bool Busy() override;
    std::optional<int> Run(const std::string& folder, const std::vector<std::string>& args) override;
    std::string Output(const std::string& folder, const std::vector<std::string>& args, std::size_t) override;
    std::deque<RunScript> next;            // taken one per run; status 0 when none is left
    std::vector<std::vector<std::string>> args;
    std::function<bool()> busy = [] { return false; };

private:
    MenuWorld& world_;
};

struct NotedPower final : menu::Power {
    explicit NotedPower(std::vector<std::string>& calls) : calls(calls) {}
    void PowerOff() override { calls.push_back("poweroff"); }
    void Reboot() override { calls.push_back("reboot"); }
    std::vector<std::string>& calls;
};

class MenuWorld {
public:
    MenuWorld();

    // A stick: its partition's boot sector in dev/NAME, its files in dev/NAME.files.
    struct Stick {
        std::string name = "sdb1";
        std::string label = "73KV-STICK";
        std::uint32_t serial = kDefaultSerial;
        std::optional<std::vector<std::uint8_t>> firmware = std::vector<std::uint8_t>{1, 2, 3};
        bool dirty = false;
        bool fat32 = false;
        bool readOnly = false;
        bool folder = true;  // a folder 73KV
        std::uint64_t mib = 47;
    };
    void Put(const Stick& stick);
    void Pull(const std::string& name = "sdb1");
    // A file of kib KiB at path below the stick's 73KV/.
    void PutFile(const std::string& path, std::uint64_t kib, const std::string& name = "sdb1");
    std::vector<std::string> Files(const std::string& folder, const std::string& name = "sdb1");

    // Keys typed ms after the one before, or a step then.
    void Type(const std::string& bytes, std::uint32_t gapMs = 50);
    void Then(std::uint32_t afterMs, std::function<void()> step);
    // Runs the menu until the script is over (the input ends) or it leaves.
    void RunMenu();

    std::vector<std::string> RunArgs() const;  // each run's command line, joined
    bool Called(const std::string& call) const;
    const std::string& Screen() const { return console.text; }

    test::TemporaryFolder folder{"stick-menu"};
    fs::path root{folder.Root()};
    menu::MenuSetup setup;
    VirtualClock clock;
    FixedStamp stamp;
    TextConsole console;
    FlagRequests requests;
    std::vector<std::string> calls;
    std::deque<Event> events;
    std::uint64_t scriptUs = 0;  // when the last event of the script is
    ScriptedKeys keys{*this};
    menu::SysfsBlockDevices devices{folder.Root()};
    LinkVolumes volumes{*this};
    menu::PosixStickFiles files;
    ScriptedRuns runs{*this};
    NotedPower power{calls};
};

inline MenuWorld::MenuWorld() {
    for (const char* sub : {"dev", "sys/class/block", "stick", "tmp"}) fs::create_directories(root / sub);
    setup.stickPoint = (root / "stick").string();
    setup.probePoint = (root / "tmp/probe").string();
    setup.cdOutMarker = (root / "tmp/73KV-menu/cd-taken-out").string();
    setup.unflashedMarker = (root / "tmp/73KV-menu/drive-unflashed").string();
    setup.startedMarker = (root / "tmp/73KV-menu/started").string();
}

inline void MenuWorld::Put(const Stick& stick) {
    const fs::path files = root / "dev" / (stick.name + ".files");
    if (stick.folder) fs::create_directories(files / "73KV/BACKUP");
    fs::create_directories(files);
    if (stick.firmware && stick.folder) {
        std::ofstream(files / "73KV/Firmware.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(stick.firmware->data()), static_cast<std::streamsize>(stick.firmware->size()));
    }
    const std::vector<std::uint8_t> sector = BootSector(stick.label, stick.serial, stick.dirty, stick.fat32);
    std::ofstream(root / "dev" / stick.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
    if (stick.readOnly) std::ofstream(root / "dev" / (stick.name + ".ro"));
    const fs::path entry = root / "sys/class/block" / stick.name;
    fs::create_directories(entry);
    std::ofstream(entry / "partition") << "1\n";
    std::ofstream(entry / "size") << stick.mib * 2048 << "\n";
}

inline void MenuWorld::Pull(const std::string& name) {
    fs::remove(root / "dev" / name);
    fs::remove_all(root / "sys/class/block" / name);
}

inline void MenuWorld::PutFile(const std::string& path, std::uint64_t kib, const std::string& name) {
    const fs::path file = root / "dev" / (name + ".files") / "73KV" / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(kib * 1024, 'Z');
}

inline std::vector<std::string> MenuWorld::Files(const std::string& sub, const std::string& name) {
    std::vector<std::string> names;
    const fs::path at = root / "dev" / (name + ".files") / "73KV" / sub;
    if (!fs::is_directory(at)) return names;
    for (const fs::directory_entry& entry : fs::directory_iterator(at)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void MenuWorld::Type(const std::string& bytes, std::uint32_t gapMs) {
    for (char c : bytes) {
        scriptUs += std::uint64_t{gapMs} * 1000;
        events.push_back({scriptUs, static_cast<unsigned char>(c), {}});
    }
}

inline void MenuWorld::Then(std::uint32_t afterMs, std::function<void()> step) {
    scriptUs += std::uint64_t{afterMs} * 1000;
    events.push_back({scriptUs, -1, std::move(step)});
}

inline void MenuWorld::RunMenu() {
    const menu::MenuSystem system{console, keys, clock, stamp, requests, devices, volumes, files, runs, power};
    menu::StickMenu(system, setup).Run();
}

inline std::vector<std::string> MenuWorld::RunArgs() const {
    std::vector<std::string> lines;
    for (const std::vector<std::string>& run : runs.args) {
        std::string line = "73KV";
        for (const std::string& arg : run) line += " " + arg;
        lines.push_back(line);
    }
    return lines;
}

inline bool MenuWorld::Called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The script's events up to the end of the wait happen; a byte ends it.
inline int ScriptedKeys::NextByte(std::uint32_t timeoutMs) {
    if (!typedAhead.empty()) {
        const int byte = typedAhead.front();
        typedAhead.pop_front();
        return byte;
    }
    const std::uint64_t endUs = world_.clock.nowUs + std::uint64_t{timeoutMs} * 1000;
    while (!world_.events.empty() && world_.events.front().atUs <= endUs) {
        Event event = std::move(world_.events.front());
        world_.events.pop_front();
        world_.clock.nowUs = std::max(world_.clock.nowUs, event.atUs);
        if (event.byte >= 0) return event.byte;
        event.step();
        // A step may raise a request: the wait ends as a signal would end it.
        if (world_.requests.stop || world_.requests.restart) return kNone;
    }
    if (world_.events.empty()) return kEnded;
    world_.clock.nowUs = endUs;
    return kNone;
}

// Drops the bytes typed up to now.
inline void ScriptedKeys::Discard() {
    typedAhead.clear();
    while (!world_.events.empty() && world_.events.front().atUs <= world_.clock.nowUs && world_.events.front().byte >= 0) {
        world_.events.pop_front();
    }
}

inline bool LinkVolumes::Mount(const std::string& device, const std::string& point, bool readOnly) {
    world_.calls.push_back("mount " + fs::path(device).filename().string() + (readOnly ? " ro" : ""));
    if (mounted.contains(point) || !fs::exists(device)) return false;
    fs::remove(point);
    fs::create_directory_symlink(device + ".files", point);
    mounted[point] = {device, readOnly || fs::exists(device + ".ro")};
    return true;
}

inline bool LinkVolumes::Unmount(const std::string& point) {
    world_.calls.push_back("umount " + fs::path(point).filename().string());
    if (!mounted.erase(point)) return false;
    fs::remove(point);
    fs::create_directory(point);
    return true;
}

inline void LinkVolumes::Detach(const std::string& point) {
    world_.calls.push_back("detach " + fs::path(point).filename().string());
    if (mounted.erase(point)) {
        fs::remove(point);
        fs::create_directory(point);
    }
}

inline std::optional<menu::Volumes::Mounted> LinkVolumes::At(const std::string& point) {
    const auto found = mounted.find(point);
    if (found == mounted.end()) return std::nullopt;
    return found->second;
}

inline std::optional<std::uint64_t> LinkVolumes::FreeKiB(const std::string& point) {
    if (freeKiB) return freeKiB;
    if (!stickKiB) return 30000;
    std::uint64_t used = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(point) / "")) {
        if (entry.is_regular_file()) used += entry.file_size();
    }
    return *stickKiB - used / 1024;
}

inline void LinkVolumes::Sync() { world_.calls.push_back("sync"); }

inline bool ScriptedRuns::Busy() { return busy(); }

// As 73KV does: the trace first, and the backup of a run that passed.
inline std::optional<int> ScriptedRuns::Run(const std::string& folder, const std::vector<std::string>& runArgs) {
    if (busy()) return std::nullopt;
    args.push_back(runArgs);
    world_.calls.push_back("run");
    RunScript script = next.empty() ? RunScript{} : next.front();
    if (!next.empty()) next.pop_front();
    for (std::size_t i = 0; i + 1 < runArgs.size(); ++i) {
        if (runArgs[i] == "--trace") std::ofstream(fs::path(folder) / runArgs[i + 1]) << "the trace";
        if (script.status == 0 && (runArgs[i] == "--backup" || runArgs[i] == "--read")) {
            std::ofstream(fs::path(folder) / runArgs[i + 1]) << "the backup";
        }
    }
    // A run takes no time of the script's: what happens during it is its own.
    if (script.during) script.during();
    return script.status;
}

inline std::string ScriptedRuns::Output(const std::string&, const std::vector<std::string>& runArgs, std::size_t) {
    world_.calls.push_back("73KV " + runArgs.at(0));
    return "HISTORY OF THE RUNS\n";
}

}  // namespace menutest
