#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// What the user needs beyond the screen's own texts, for standard error once
// the run has ended. Each note fits the 80 columns of the console, broken at
// spaces. Texts that came from outside (a drive's answer) are shown with
// their unprintable characters replaced.

std::string WrongModelNote(std::string_view reportedModel);
std::string WrongVersionNote(std::string_view reportedVersion);
// The chip was left partly written; backupFile is empty when this run made
// no backup.
std::string PartlyWrittenNote(std::string_view backupFile);
std::string HeldStopNote();
// A stop request ended the run while the chip was read for a backup.
std::string ReadStoppedNote();
// A backup holds only the window the flash mode reaches; the chip may be
// larger, and its erase clears all of it.
std::string BackupWindowNote(std::uint32_t windowBytes, std::uint32_t chipBytes, bool eraseFollows);
// After a refusal of the real PC: the run would have needed the carried
// image, and there is none; both are told at once.
std::string MissingImageNote();
std::string ReadsDifferNote(std::uint32_t address, std::uint8_t first, std::uint8_t second);
// The image file is empty, or holds more than the flash window takes.
std::string ImageSizeNote(std::string_view path, bool tooLarge);

}  // namespace app
