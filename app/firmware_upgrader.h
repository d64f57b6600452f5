#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/error_codes.h"
#include "app/firmware_image.h"
#include "flash/flash_access.h"
#include "flash/flash_chip_table.h"
#include "ide/drive_info.h"
#include "ide/ide_channel.h"
#include "ide/ide_device.h"
#include "ide/ide_port_table.h"
#include "platform/platform.h"
#include "record/run_record.h"

namespace record {
class ServiceRecord;
}

namespace app {

inline constexpr std::uint32_t kImageBlockBytes = 32768;
inline constexpr int kImageBlockSlots = 4;
inline constexpr std::uint8_t kControlBase = 0x80;

// Results of SelectDrive.
inline constexpr std::int16_t kDriveReady = 1;
inline constexpr std::int16_t kWrongModel = -1;
inline constexpr std::int16_t kNoAnswer = -2;
inline constexpr std::int16_t kEscape = -3;
inline constexpr std::int16_t kNotPresent = -4;
inline constexpr std::int16_t kWrongVersion = -5;

// What a quiet stop shows.
inline constexpr std::string_view kWrongModelText = "Drive ID is wrong!";
inline constexpr std::string_view kWrongVersionText = "Drive version is wrong!";

class ProgressLine;

// The one application object: everything an upgrade needs between its steps.
// Its fields are open, as the record the steps share.
class FirmwareUpgrader {
public:
    FirmwareUpgrader(platform::Platform& platform, const FirmwareImage& image);
    ~FirmwareUpgrader();
    FirmwareUpgrader(const FirmwareUpgrader&) = delete;
    FirmwareUpgrader& operator=(const FirmwareUpgrader&) = delete;

    void ParseCommandLine(std::int16_t wordCount, std::span<const std::string_view> words);
    // 1 when the image is written and verified, 0 after a quiet stop.
    std::int16_t RunUpgrade();
    [[noreturn]] void FailExit(ErrorCode code);
    // Every drive sent the flash-mode entry is sent the leave, once.
    void LeaveFlashModeEverywhere();
    bool LoadImage();
    std::int16_t SelectDrive();
    std::uint8_t RetryDrives();

    // The flash-mode registers of the chosen channel.
    flash::FlashAccess Flash() {
        return flash::FlashAccess(platform.ports, platform.clock, channel.commandBase, controlBase);
    }

    platform::Platform& platform;
    const FirmwareImage& image;

    // The IDE channels of the run, and the one of the position last pointed at.
    ide::ChannelList channels;
    ide::IdeChannel channel{};
    std::uint8_t driveSelect = 0;
    std::array<std::uint8_t*, kImageBlockSlots> imageBlocks{};
    std::uint8_t blockIndex = 0;
    std::uint16_t blockOffset = 0;
    std::int32_t imageLength = 0;
    std::uint16_t checksum = 0;
    std::uint16_t chunkSum = 0;
    std::uint8_t controlBase = kControlBase;
    ide::IdeDevice* drive = nullptr;
    ide::DriveInfo driveInfo{};
    std::uint8_t chipIndex = 0;
    std::uint8_t chipMode = 0;
    bool largeBanners = false;

    // What the run does with the chip, and the new file that takes its
    // contents before anything is erased (none when empty).
    Task task = Task::Upgrade;
    std::string_view saveFile;
    bool backupMade = false;
    // The run's trace (none when empty): on the disk before the chip changes.
    std::string_view traceFile;
    // From the erase on (the first page, for a chip that needs no erase)
    // the chip holds neither the old firmware nor the new until the write ends.
    bool chipChanging = false;

    // Which drives this run has reached, so that vendor commands go to no
    // other: the position the user's choice took (-1 before), whether that
    // drive passed the model and version checks, and the positions (bit per
    // IdePosition) sent the flash-mode entry.
    int takenPosition = -1;
    bool takenPositionChecked = false;
    std::uint32_t flashEntryPositions = 0;

    // For the service record (none without --log): what the probe found at
    // each position (none: no answer), the chosen drive's answer, the chip,
    // the backup's digest, the chunks that took more than one attempt, the
    // comparison of --verify, and the text of a quiet stop.
    record::ServiceRecord* serviceRecord = nullptr;
    std::optional<std::array<std::optional<ide::DriveInfo>, ide::kMaxPositions>> probeAnswers;
    std::optional<ide::DriveInfo> chosenDriveInfo;
    bool chipIdentified = false;
    std::uint32_t backupBytes = 0;
    std::string backupSha256;
    std::vector<record::ChunkRetry> chunkRetries;
    std::optional<record::VerifyFacts> verifyResult;
    std::string_view quietStopText;

    // Writes a position's drive/head value.
    void SelectPosition(ide::IdePosition position);

private:
    // The chunk loop with its retries, progress line and checksum.
    void WriteImage(flash::FlashAccess& flashAccess, const flash::FlashChipEntry& chip, ProgressLine& progress);
    // The whole flash window read twice and compared, then saved to saveFile.
    void SaveFlashContents(flash::FlashAccess& flashAccess);
    // The chip against the image, chunk by chunk, writing nothing.
    void VerifyFlashContents(flash::FlashAccess& flashAccess);
    void NoteHeldStopRequest();
    // The checksum line and the line of a run that succeeded; the image
    // blocks are no longer needed.
    void ShowChecksumAndFinish(std::string_view success);
    void ReleaseImageBlocks();
    void DestroyDrive();
};

}  // namespace app
