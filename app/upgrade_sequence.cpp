#include <cstdio>

#include "app/banners.h"
#include "app/closing_notes.h"
#include "app/firmware_upgrader.h"
#include "app/progress_line.h"
#include "app/record_facts.h"
#include "flash/chip_erase.h"
#include "flash/chip_identification.h"
#include "flash/chunk_programming.h"
#include "platform/file_note.h"
#include "record/service_record.h"

namespace app {

using platform::FileNote;

namespace {

constexpr std::uint8_t kMaxChunkAttempts = 6;

// False, with a closing note, when what the trace holds so far could not be
// put on the disk: then nothing on the chip is changed.
bool TraceOnDisk(platform::Platform& platform, std::string_view traceFile) {
    if (traceFile.empty() || platform.trace == nullptr) return true;
    const platform::RunTrace::Result flushed = platform.trace->Flush();
    if (flushed.done) return true;
    platform.process.AddClosingNote(FileNote("cannot write the trace to", traceFile, flushed.reason) +
                                    "73KV: so nothing on the flash chip was changed.\n");
    return false;
}

}  // namespace

std::int16_t FirmwareUpgrader::RunUpgrade() {
    // Reading the chip needs no image.
    if (task != Task::Read && !LoadImage()) FailExit(kErrorNoImage);
    if (drive == nullptr || !drive->HasBuffer()) FailExit(kErrorAllocateMemory);

    switch (SelectDrive()) {
        case kWrongModel:
            quietStopText = kWrongModelText;
            platform.process.AddClosingNote(WrongModelNote(driveInfo.model));
            return 0;
        case kWrongVersion:
            quietStopText = kWrongVersionText;
            platform.process.AddClosingNote(WrongVersionNote(driveInfo.firmwareVersion));
            return 0;
        case kNoAnswer:
            if (RetryDrives() == 0) FailExit(kErrorInitIdePortCheck);
            break;
        case kEscape:
            FailExit(kErrorAbortByUser);
        case kNotPresent:
            FailExit(kErrorSelection);
        default:
            break;
    }

    flash::FlashAccess flashAccess = Flash();
    if (!flash::IdentifyFlashChip(flashAccess, platform.console, chipIndex, chipMode)) FailExit(kErrorIdentifyFlash);
    chipIdentified = true;
    const flash::FlashChipEntry& chip = flash::FlashChipTable[chipIndex];
    if (!saveFile.empty()) {
        SaveFlashContents(flashAccess);
        if (chip.bytes > flash::kFlashWindowBytes) {
            const bool eraseFollows = task == Task::Upgrade && chipMode == flash::kModeEraseThenByte;
            platform.process.AddClosingNote(BackupWindowNote(flash::kFlashWindowBytes, chip.bytes, eraseFollows));
        }
    }
    if (task == Task::Read) return 1;
    if (task == Task::Verify) {
        VerifyFlashContents(flashAccess);
        return 1;
    }
    // The record of the change comes before it, or there is no change; the
    // trace is on the disk first, so that a run it stops is recorded as one
    // that changed nothing.
    if (!TraceOnDisk(platform, traceFile)) FailExit(kErrorWriteOutputFile);
    if (serviceRecord != nullptr && !serviceRecord->WriteStart(RecordFacts(*this))) FailExit(kErrorWriteOutputFile);
    if (platform.process.StopRequested()) FailExit(kErrorAbortByUser);
    // From the erase on, stopping half-way would leave the drive without
    // working firmware.
    platform.process.HoldStopRequests();
    chipChanging = true;

    // The erase's line becomes the progress line; a request held during
    // the erase's seconds is answered on it at once.
    static constexpr std::string_view kErasingLine = "\nErasing.....";
    ProgressLine progress(platform.console, platform.process, "Updating");
    platform.console.SetTextColor(color::Text);
    platform.console.Write(kErasingLine);
    const auto acknowledge = [&] { progress.AcknowledgeHeldStop(kErasingLine.size() - 1); };
    if (!flash::EraseChip(flashAccess, chip, chipMode, acknowledge)) FailExit(kErrorEraseFlash);

    WriteImage(flashAccess, chip, progress);
    chipChanging = false;
    NoteHeldStopRequest();

    ShowChecksumAndFinish("\nNew firmware upgrade successfully.");
    return 1;
}

void FirmwareUpgrader::ShowChecksumAndFinish(std::string_view success) {
    char line[64];
    std::snprintf(line, sizeof line, "\nFirmware check sum : %04X", static_cast<unsigned>(checksum));
    platform.console.SetTextColor(color::Information);
    platform.console.Write(line);
    platform.console.SetTextColor(color::Success);
    platform.console.Write(success);
    // Comes last: the image blocks must not be used after this.
    ReleaseImageBlocks();
}

void FirmwareUpgrader::NoteHeldStopRequest() {
    if (platform.process.StopRequestHeld()) platform.process.AddClosingNote(HeldStopNote());
}

void FirmwareUpgrader::WriteImage(flash::FlashAccess& flashAccess, const flash::FlashChipEntry& chip,
                                  ProgressLine& progress) {
    std::uint32_t chunkAddress = 0;
    blockOffset = 0;
    blockIndex = 0;
    checksum = 0;
    platform.console.SetTextColor(color::Text);
    platform.console.Write("\rUpdating.....00%");

    const auto length = static_cast<std::uint32_t>(imageLength);
    while (chunkAddress < length) {
        const flash::Chunk source(imageBlocks[blockIndex] + blockOffset, flash::kChunkBytes);
        // One count for both operations: the sixth failure of the chunk,
        // whichever it is, ends the run.
        for (std::uint8_t attempts = 1;; ++attempts) {
            // The record counts the attempts beyond the first as they are made.
            if (attempts == 2) chunkRetries.push_back({chunkAddress, 0});
            if (attempts >= 2) chunkRetries.back().extraAttempts = attempts - 1;
            if (!flash::ProgramChunk(flashAccess, chip, chipMode, source, chunkAddress, chunkSum)) {
                if (attempts >= kMaxChunkAttempts) FailExit(kErrorWriteFlash);
                continue;
            }
            if (flash::VerifyChunk(flashAccess, source, chunkAddress)) break;
            if (attempts >= kMaxChunkAttempts) FailExit(kErrorVerifyFlash);
        }
        chunkAddress += flash::kChunkBytes;
        blockOffset = static_cast<std::uint16_t>(blockOffset + flash::kChunkBytes);
        if (blockOffset == kImageBlockBytes) {
            blockOffset = 0;
            ++blockIndex;
        }
        progress.Show(chunkAddress, length);
        checksum = static_cast<std::uint16_t>(checksum + chunkSum);
    }
}

}  // namespace app
