/*
 * Turns the state of a run into the facts that the service record stores. RecordAsked and
 * RecordImage work from the options and the image, while RecordFacts reads the upgrader's fields
 * as they stand when it is called and changes none of them. FailExit pairs it with RecordFailure,
 * so it has to cope with a run that broke off at any step: what was not reached is left as an
 * empty optional.
 */
#include "app/record_facts.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "app/firmware_upgrader.h"
#include "record/sha256.h"

namespace app {

namespace {

// By ide::ChannelKind.
constexpr std::array<std::string_view, 4> kChannelKindNames = {"legacy", "pci", "pnp", "named"};

// Indexed by the value of Task, so the order must follow that enum and a new task needs its name
// here.
constexpr std::array<std::string_view, 3> kTaskNames = {"upgrade", "read", "verify"};

// Two decimals keep the trailing zero: 1.30f gives "1.30", not "1.3".
std::string VersionText() {
    char text[16];
    std::snprintf(text, sizeof text, "%4.2f", static_cast<double>(kProgramVersion));
    return text;
}

record::ChannelFacts ChannelOf(const ide::IdeChannel& channel) {
    record::ChannelFacts facts{std::string(kChannelKindNames[static_cast<std::size_t>(channel.kind)]),
                               std::string(channel.name.View()), std::nullopt, channel.commandBase,
                               channel.controlPort, channel.setNien};
    // An empty source stays nullopt, so the record holds no blank text for it.
    if (!channel.source.View().empty()) facts.source = std::string(channel.source.View());
    return facts;
}

// Labelled as the screen names the position; with more than the legacy
// pair each says its channel too.
record::ProbedPosition Probed(const ide::ChannelList& channels, ide::IdePosition position,
                              const std::optional<ide::DriveInfo>& answer) {
    const ide::IdeChannel& channel = channels.OfPosition(position);
    // With two positions to a channel, position 2 is a master and position 3 a slave.
    const std::string role = position % ide::kPositionsPerChannel == 0 ? " Master" : " Slave";
    record::ProbedPosition probed{std::string(channel.name.View()) + role, "none", {}, {}, {}, {}};
    if (!channels.LegacyOnly()) probed.channel = ChannelOf(channel);
    // Without an answer the kind stays "none" and the type, model and version stay unset.
    if (!answer) return probed;
    probed.kind = answer->deviceType == ide::kDeviceTypeCdrom ? "cd-rom" : "other";
    probed.deviceType = answer->deviceType;
    probed.model = answer->model;
    probed.version = answer->firmwareVersion;
    return probed;
}

// Three results: nothing while takenPosition is still -1, the position with model and version
// unset when the chosen drive's answer is missing, or all three.
std::optional<record::DriveFacts> Drive(const FirmwareUpgrader& upgrader) {
    if (upgrader.takenPosition < 0) return std::nullopt;
    record::DriveFacts drive{upgrader.takenPosition, {}, {}};
    if (upgrader.chosenDriveInfo) {
        drive.model = upgrader.chosenDriveInfo->model;
        drive.version = upgrader.chosenDriveInfo->firmwareVersion;
    }
    return drive;
}

std::optional<record::ChipFacts> Chip(const FirmwareUpgrader& upgrader) {
    // chipIndex starts at 0, which is also a valid index, so only this flag tells an identified
    // chip from the default.
    if (!upgrader.chipIdentified) return std::nullopt;
    const flash::FlashChipEntry& chip = flash::FlashChipTable[upgrader.chipIndex];
    // Any mode other than kModePageWrite is recorded as erase-then-byte.
    return record::ChipFacts{chip.manufacturerId, chip.deviceId, std::string(chip.name),
                             upgrader.chipMode == flash::kModePageWrite ? "page-write" : "erase-then-byte"};
}

// The digest can be relied on here only because SaveFlashContents computes it whenever
// serviceRecord is set.
std::optional<record::BackupFacts> Backup(const FirmwareUpgrader& upgrader) {
    if (!upgrader.backupMade) return std::nullopt;
    return record::BackupFacts{std::string(upgrader.saveFile), upgrader.backupBytes, upgrader.backupSha256};
}

}  // namespace

record::RunAsked RecordAsked(const Options& options) {
    return {VersionText(), kTaskNames[static_cast<std::size_t>(options.task)], options.logFile, options.imageFile,
            options.traceFile, options.stickSerial};
}

record::RunFacts RecordFacts(const FirmwareUpgrader& upgrader) {
    record::RunFacts facts{Drive(upgrader), Chip(upgrader), Backup(upgrader), {}, upgrader.verifyResult,
                           upgrader.chunkRetries};
    // An unset list means that no probe was stored; a list whose entries say "none" means that the
    // positions were probed and did not answer. The answers array has room for kMaxPositions, so
    // the loop stops at the channels the run really has.
    if (upgrader.probeAnswers) {
        std::vector<record::ProbedPosition>& positions = facts.positions.emplace();
        for (ide::IdePosition p = 0; p < upgrader.channels.PositionCount(); ++p) {
            positions.push_back(Probed(upgrader.channels, p, (*upgrader.probeAnswers)[p]));
        }
    }
    return facts;
}

// Empty for a read, which uses no image, and for an image whose length ImageLength refuses. That
// check also guarantees that the first length bytes exist for the checksum and the digest.
std::optional<record::ImageFacts> RecordImage(const Options& options, const FirmwareImage& image) {
    if (options.task == Task::Read) return std::nullopt;
    const std::optional<std::uint32_t> length = ImageLength(image);
    if (!length) return std::nullopt;
    return record::ImageFacts{options.imageFile.empty() ? "embedded" : std::string(options.imageFile), *length,
                              ImageChecksum(image, *length), record::Sha256Hex(image.imageData.first(*length))};
}

// The code doubles as index into the messages: kErrorVerifyFlash, 10, gives "verify flash failed!"
// and status 245.
record::OutcomeFacts RecordFailure(ErrorCode code) {
    return {code, std::string(kErrorMessages[static_cast<std::size_t>(code)]), ExitStatusFor(code)};
}

}  // namespace app
