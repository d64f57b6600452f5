#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/run_stamp.h"
#include "stick/menu/block_devices.h"
#include "stick/menu/key_bytes.h"
#include "stick/menu/key_decoder.h"
#include "stick/menu/power.h"
#include "stick/menu/requests.h"
#include "stick/menu/run_outcome.h"
#include "stick/menu/runs.h"
#include "stick/menu/stick_files.h"
#include "stick/menu/stick_search.h"
#include "stick/menu/unflashed_mark.h"
#include "stick/menu/volumes.h"

namespace menu {

// What the menu reaches outside itself.
struct MenuSystem {
    platform::Console& console;
    KeyBytes& keys;
    platform::Clock& clock;
    platform::RunStamp& stamp;
    Requests& requests;
    BlockDevices& devices;
    Volumes& volumes;
    StickFiles& files;
    Runs& runs;
    Power& power;
};

struct MenuSetup {
    std::string stickPoint = "/stick";
    std::string probePoint = "/tmp/probe";
    // The volume serial of the partition the PC started from, as its boot
    // loader put it on the kernel's command line.
    std::optional<std::string> bootSerial;
    // Started from the boot CD, which is in the drive to be flashed.
    bool bootCd = false;
    // Whether the CD drive still holds a disc; none: it cannot be told.
    std::function<std::optional<bool>()> discInDrive;
    // A folder that outlives the menu until the PC restarts: the boot CD's
    // request to take the CD out is made once per boot.
    std::string cdOutMarker = "/tmp/73KV-menu/cd-taken-out";
    // Beside it: the last flash changed the drive and did not pass.
    std::string unflashedMarker = "/tmp/73KV-menu/drive-unflashed";
    // And: a menu has started since the PC did.
    std::string startedMarker = "/tmp/73KV-menu/started";
    // How long the stick is looked for at the start: a USB stick takes
    // seconds to be found.
    std::uint32_t firstLookMs = 20'000;
};

// The stick's menu on the PC's screen: finds the stick's partition, mounts
// it, runs 73KV with the firmware file in 73KV/ and, after each run, offers
// the next one on single keys. Every file on the stick is written by 73KV
// itself; the menu only keeps a passed run's trace in TRACE/PASSED/ and
// deletes those, oldest first, when a run needs room.
class StickMenu {
public:
    StickMenu(const MenuSystem& system, MenuSetup setup);
    // Until the input ends: the PC is powered off or restarted from within.
    void Run();

    // Keys beyond KeyDecoder's.
    static constexpr int kNoKey = -3;   // the wait passed
    static constexpr int kEnd = -1;     // input ended
    static constexpr int kStop = 0x101;  // Ctrl-C or Ctrl-\ outside a run
    static constexpr int kRestart = 0x102;  // Ctrl-Alt-Del

private:
    enum class Offer { None, Read, Flash };

    int Key(std::optional<std::uint32_t> timeoutMs);
    void Say(const std::string& text);
    void Clear();

    // The stick.
    bool IsCdStick(const Partition& partition);
    Look LookForStick();
    bool FindStick(std::uint32_t lookMs);
    bool Mounted();
    bool ReadOnly();
    bool StillTheStick();
    bool Lost(const Look& look);
    void ShowLost(const Look& look);
    bool Eject();
    void ReleaseEarlierMount();
    bool WaitForEarlierRun();
    bool FirstSteps();

    // The menu of the mounted stick.
    bool Menu();
    void Assess();
    void ShowMenu();
    void ShowFirmware();
    bool FlashSoon();
    bool LeaveKeys(int key);
    bool Leave(bool powerOff, int key);
    bool History();

    // The runs.
    bool Usable();
    bool RoomEnough();
    bool StartRun(Task task);
    void NewRun();
    std::string KeepPassedTrace(const std::string& trace);

    MenuSystem sys_;
    MenuSetup setup_;
    KeyDecoder decoder_;
    bool ended_ = false;  // input ended: the menu ends
    bool left_ = false;   // powered off or restarted
    bool restartPending_ = false;
    bool start_ = true;      // the stick found at the start: flashing starts by itself
    UnflashedMark unflashed_;
    int confirm_ = 0;        // P or B, asked for again
    std::set<std::string> accepted_;  // other sticks the technician let be

    Candidate stick_;
    std::string device_;
    Offer offer_ = Offer::None;
    std::string firmware_;  // on the stick, from its top folder
    std::uint64_t firmwareBytes_ = 0;
    std::string stem_;  // of the run's backup and trace
    std::int64_t runStart_ = 0;
};

}  // namespace menu
