/*
 * Builds the explanatory texts that a run leaves for the user. The functions only return strings
 * and write nothing themselves; callers pass them on, as app/entry.cpp does to AddClosingNote.
 * Text from outside, such as a drive's answer or a file path, goes through Printable first, and
 * Note then wraps the whole message, so a new note needs the same two steps in that order.
 */
#include "app/closing_notes.h"

#include <cstdio>

#include "app/firmware_image.h"
#include "platform/printable_text.h"
#include "platform/text_wrap.h"

namespace app {

using platform::Printable;

namespace {

std::string Note(const std::string& text) { return platform::WrapToColumns(text); }

// Whole KiB only, with the remainder dropped: 65536 gives "64 KiB", 1023 gives "0 KiB".
std::string KiB(std::uint32_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

}  // namespace

std::string WrongModelNote(std::string_view reportedModel) {
    std::string model = Printable(reportedModel);
    // Cuts trailing blanks. In "ABC  " the last other character is at 2, so the erase starts at 3.
    // An empty or all-blank model gives npos, and npos + 1 wraps to 0, which empties the string
    // instead of throwing.
    model.erase(model.find_last_not_of(' ') + 1);
    return Note("73KV: the drive reports the model \"" + model + "\"; this program upgrades only drives of the model "
                "ATAPI-CDROM-DRIVE.\nNothing was written to the drive.\n");
}

std::string WrongVersionNote(std::string_view reportedVersion) {
    return Note("73KV: the drive reports firmware version \"" + Printable(reportedVersion) +
                "\"; this program upgrades only drives whose firmware version is 73KV.\n"
                "Nothing was written to the drive.\n");
}

std::string PartlyWrittenNote(std::string_view backupFile) {
    std::string note =
        "73KV: the flash chip is only partly written: the drive has no firmware now.\n"
        "Do not switch the PC or the drive off.\n"
        "Run 73KV again now, the same way, to write the firmware again";
    // With no backup there is no file to name, so the sentence ends here.
    if (backupFile.empty()) return Note(note + ".\n");
    return Note(note + "; or put back the old firmware saved before the erase:\n  73KV --image " +
                Printable(backupFile) + "\n");
}

std::string HeldStopNote() {
    return Note(
        "73KV: a request to stop (Ctrl-C, Ctrl-\\, a hang-up, a termination request or another "
        "signal) came while the flash chip was being rewritten. It was held until the write had "
        "ended: stopping half-way would have left the drive without working firmware.\n");
}

std::string ReadStoppedNote() {
    return Note("73KV: stopped while the flash was being read or saved: nothing was saved, and nothing on the "
                "drive was changed.\n");
}

std::string BackupWindowNote(std::uint32_t windowBytes, std::uint32_t chipBytes, bool eraseFollows) {
    std::string note = "73KV: the backup holds the " + KiB(windowBytes) + " the flash mode reaches, of the " +
                       KiB(chipBytes) + " chip.\n";
    if (eraseFollows) note += "The chip erase clears all " + KiB(chipBytes) + ": the rest was not kept.\n";
    return Note(note);
}

std::string MissingImageNote() {
    return Note("73KV: this 73KV carries no firmware image either, so even with port access it would stop "
                "with \"fail to upgrade memory buffer!\". Build it with -DFIRMWARE_IMAGE=FILE, or give "
                "the firmware with --image FILE.\n");
}

std::string ReadsDifferNote(std::uint32_t address, std::uint8_t first, std::uint8_t second) {
    // The text stays under 160 characters even with an eight-digit address, so it fits whole. %04X
    // sets only a least width: 0x1FFFF keeps its five digits.
    char note[200];
    std::snprintf(note, sizeof note,
                  "73KV: two reads of the flash differ at 0x%04X (0x%02X, then 0x%02X): its contents cannot be "
                  "trusted, so nothing was saved and nothing was erased or written.\n",
                  static_cast<unsigned>(address), static_cast<unsigned>(first), static_cast<unsigned>(second));
    return Note(note);
}

std::string ImageSizeNote(std::string_view path, bool tooLarge) {
    // The same constant bounds the read in ReadImageFile, so the limit told is the limit applied.
    const std::string limit = std::to_string(kMaxImageBytes);
    return Note("73KV: the image file " + Printable(path) +
                (tooLarge ? " holds more than " + limit + " bytes" : " is empty") + "; the drive's flash takes 1 to " +
                limit + " bytes.\n");
}

}  // namespace app
