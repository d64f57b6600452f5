// What a run reads from the chip without writing it: the saved copy of its
// contents, and the comparison with the image.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "app/banners.h"
#include "app/closing_notes.h"
#include "app/firmware_upgrader.h"
#include "app/progress_line.h"
#include "flash/chunk_reading.h"
#include "platform/file_note.h"
#include "record/sha256.h"

namespace app {

using platform::FileNote;
using record::Sha256Hex;
using record::VerifyDifference;
using record::VerifyFacts;

namespace {

// Both passes step by whole chunks, so the window size has to be a multiple of the chunk size.
constexpr std::uint32_t kChunksPerRead = flash::kFlashWindowBytes / flash::kChunkBytes;
constexpr int kReads = 2;

}  // namespace

// Holds both reads in memory and creates saveFile only after they match, so a read fault or a stop
// during reading leaves no file behind. Each failure path goes through FailExit, which does not
// return; code below such a call can rely on the step having succeeded.
void FirmwareUpgrader::SaveFlashContents(flash::FlashAccess& flashAccess) {
    platform::Console& console = platform.console;
    console.SetTextColor(color::Text);
    console.Write("\nReading.....00%");
    // Two whole reads: a contact or timing fault that changes what is read
    // shows as a difference instead of a backup that cannot be trusted.
    std::array<std::vector<std::uint8_t>, kReads> reads;
    ProgressLine progress(console, platform.process, "Reading");
    for (int pass = 0; pass < kReads; ++pass) {
        reads[pass].resize(flash::kFlashWindowBytes);
        for (std::uint32_t chunk = 0; chunk < kChunksPerRead; ++chunk) {
            // Asked before each chunk, so at most one chunk is read after a request arrives.
            if (platform.process.StopRequested()) {
                platform.process.AddClosingNote(ReadStoppedNote());
                FailExit(kErrorAbortByUser);
            }
            const std::uint32_t address = chunk * flash::kChunkBytes;
            const std::span<std::uint8_t, flash::kChunkBytes> bytes(reads[pass].data() + address, flash::kChunkBytes);
            if (!flash::ReadChunk(flashAccess, address, bytes)) FailExit(kErrorReadFlash);
            // Counts across both passes: the last chunk of the first pass gives kChunksPerRead of
            // twice that, 50%, and the last of the second gives 100%.
            const std::uint32_t done = pass * kChunksPerRead + chunk + 1;
            progress.Show(done, kReads * kChunksPerRead);
        }
    }
    // Both vectors have the same size, so the second needs no end of its own, and checking first
    // against its end is enough.
    const auto [first, second] = std::mismatch(reads[0].begin(), reads[0].end(), reads[1].begin());
    if (first != reads[0].end()) {
        const auto address = static_cast<std::uint32_t>(first - reads[0].begin());
        platform.process.AddClosingNote(ReadsDifferNote(address, *first, *second));
        FailExit(kErrorReadFlash);
    }

    // A stop request while the file is written ends the run as it would
    // while the chip is read: nothing is saved.
    const platform::FileStore::Result saved =
        platform.files.CreateNewFile(saveFile, reads[0], [this] { return platform.process.StopRequested(); });
    // The failing cases need no break because FailExit never returns. The default takes the
    // outcomes not named above as write failures.
    switch (saved.outcome) {
        case platform::FileStore::Outcome::Done: break;
        case platform::FileStore::Outcome::Stopped:
            platform.process.AddClosingNote(ReadStoppedNote());
            FailExit(kErrorAbortByUser);
        case platform::FileStore::Outcome::CannotCreate:
            platform.process.AddClosingNote(FileNote("cannot create", saveFile, saved.reason));
            FailExit(kErrorOpenOutputFile);
        default:
            platform.process.AddClosingNote(FileNote("cannot write", saveFile, saved.reason));
            FailExit(kErrorWriteOutputFile);
    }
    // Set only once the file is complete: FailExit names saveFile in its note, and the record
    // lists a backup, on the strength of this flag.
    backupMade = true;
    backupBytes = flash::kFlashWindowBytes;
    // The digest is taken from the bytes handed to the file, not from reading the file back, and
    // only when a record will use it.
    if (serviceRecord != nullptr) backupSha256 = Sha256Hex(reads[0]);
    console.SetTextColor(color::Information);
    console.Write("\nFlash contents saved.");
}

// Needs imageBlocks and imageLength filled beforehand. Stops at the first difference. verifyResult
// is set only by a difference or a full match, so a run that is stopped or cannot read the chip
// records no comparison.
void FirmwareUpgrader::VerifyFlashContents(flash::FlashAccess& flashAccess) {
    platform::Console& console = platform.console;
    console.SetTextColor(color::Text);
    console.Write("\nVerifying.....00%");
    const auto length = static_cast<std::uint32_t>(imageLength);
    checksum = 0;
    ProgressLine progress(console, platform.process, "Verifying");
    // Moves by whole chunks. When the length is not a multiple of one, the last comparison and the
    // checksum run on to the end of that chunk, so the image block must hold there what the chip
    // is expected to hold.
    for (std::uint32_t address = 0; address < length; address += flash::kChunkBytes) {
        if (platform.process.StopRequested()) FailExit(kErrorAbortByUser);
        // The image lies in separate blocks of 32768 bytes: address 0x9000 is block 1, offset
        // 0x1000.
        const std::uint8_t* expected = imageBlocks[address / kImageBlockBytes] + address % kImageBlockBytes;
        std::array<std::uint8_t, flash::kChunkBytes> found{};
        if (!flash::ReadChunk(flashAccess, address, found)) FailExit(kErrorReadFlash);
        const auto [want, got] = std::mismatch(expected, expected + flash::kChunkBytes, found.begin());
        if (got != found.end()) {
            // The chunk's address plus the offset in it: a mismatch in the third byte of the chunk
            // at 0x0100 is reported at 0x0102.
            const auto at = static_cast<std::uint32_t>(address + (got - found.begin()));
            char line[80];
            std::snprintf(line, sizeof line, "\nDifference at 0x%04X: expected 0x%02X, found 0x%02X",
                          static_cast<unsigned>(at), static_cast<unsigned>(*want), static_cast<unsigned>(*got));
            console.SetTextColor(color::Error);
            console.Write(line);
            // Stored before FailExit, which writes the record from it and does not come back.
            verifyResult = VerifyFacts{false, VerifyDifference{at, *want, *got}};
            FailExit(kErrorVerifyFlash);
        }
        // Sums what was read from the chip, modulo 65536: 0xFFF0 plus 0x20 becomes 0x0010.
        for (std::uint8_t byte : found) checksum = static_cast<std::uint16_t>(checksum + byte);
        progress.Show(address + flash::kChunkBytes, length);
    }
    verifyResult = VerifyFacts{true, std::nullopt};
    ShowChecksumAndFinish("\nFlash holds the firmware image.");
}

}  // namespace app
