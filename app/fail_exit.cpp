/*
 * Ends a failed run: hardware first, then the notes and screen, then the service record, then the
 * exit status.
 */
#include <cstdlib>

#include "app/closing_notes.h"
#include "app/failure_screen.h"
#include "app/firmware_upgrader.h"
#include "app/record_facts.h"
#include "record/service_record.h"
#include "timing/tick_countdown.h"

namespace app {

void FirmwareUpgrader::FailExit(ErrorCode code) {
    ReleaseImageBlocks();
    timing::RemoveTickHook(platform.timer);
    DestroyDrive();
    // Works from channels and flashEntryPositions, so it still reaches the drives after
    // DestroyDrive has set drive to null.
    LeaveFlashModeEverywhere();

    if (chipChanging) platform.process.AddClosingNote(PartlyWrittenNote(backupMade ? saveFile : std::string_view()));
    NoteHeldStopRequest();
    ShowFailure(platform.console, code, largeBanners);
    // Must precede Exit, which does not return.
    if (serviceRecord != nullptr) serviceRecord->WriteEnd(RecordFacts(*this), RecordFailure(code));
    platform.process.Exit(ExitStatusFor(code));
    std::abort();  // the compiler cannot see that a virtual Exit never returns
}

}  // namespace app
