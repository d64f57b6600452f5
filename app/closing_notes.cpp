#include "app/closing_notes.h"

#include <cstdio>

#include "app/firmware_image.h"
#include "app/printable_text.h"

namespace app {

std::string WrongVersionNote(std::string_view reportedVersion) {
    return "73KV: the drive reports firmware version \"" + Printable(reportedVersion) +
           "\"; this program upgrades only drives whose firmware version is 73KV.\n"
           "Nothing was written to the drive.\n";
}

std::string PartlyWrittenNote(std::string_view backupFile) {
    std::string note =
        "73KV: the flash chip is only partly written: the drive has no working firmware now.\n"
        "Do not switch the PC or the drive off. Run 73KV again now, the same way, to write the firmware again";
    if (backupFile.empty()) return note + ".\n";
    return note + ";\nor put back the old firmware saved before the erase: 73KV --image " + std::string(backupFile) +
           "\n";
}

std::string HeldStopNote() {
    return "73KV: a request to stop (Ctrl-C, Ctrl-\\, a hang-up or a termination request) came while the\n"
           "flash chip was being rewritten. It was held until the write had ended: stopping half-way would\n"
           "have left the drive without working firmware.\n";
}

std::string ReadsDifferNote(std::uint32_t address, std::uint8_t first, std::uint8_t second) {
    char note[200];
    std::snprintf(note, sizeof note,
                  "73KV: two reads of the flash differ at 0x%04X (0x%02X, then 0x%02X): its contents cannot be\n"
                  "trusted, so nothing was saved and nothing was erased or written.\n",
                  static_cast<unsigned>(address), static_cast<unsigned>(first), static_cast<unsigned>(second));
    return note;
}

std::string FileNote(std::string_view what, std::string_view path, std::string_view reason) {
    return "73KV: " + std::string(what) + " " + std::string(path) + ": " + std::string(reason) + "\n";
}

std::string ImageSizeNote(std::string_view path, bool tooLarge) {
    const std::string limit = std::to_string(kMaxImageBytes);
    return "73KV: the image file " + std::string(path) +
           (tooLarge ? " holds more than " + limit + " bytes" : " is empty") + "; the drive's flash takes 1 to " +
           limit + ".\n";
}

}  // namespace app
