/*
 * Runs the program from its words to its exit status. CheckCommandLine answers or refuses what
 * needs no drive; a run that goes on has its log, image, save target and trace checked by
 * CheckFiles before the upgrader starts. RunProgram then sets up a FirmwareUpgrader, runs it,
 * takes the drives out of flash mode and writes the end record, in that order. The options hold
 * views into args, so the caller's words must last for the whole run.
 */
#include "app/entry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/banners.h"
#include "app/closing_notes.h"
#include "app/failure_screen.h"
#include "app/firmware_upgrader.h"
#include "app/record_facts.h"
#include "app/run_files.h"
#include "platform/file_note.h"
#include "platform/printable_text.h"
#include "platform/text_wrap.h"
#include "record/history.h"
#include "record/note_keeping_process.h"
#include "record/service_record.h"

namespace app {

using platform::FileNote;
using platform::Printable;
using record::HistoryListing;
using record::ListHistory;
using record::NoteKeepingProcess;
using record::ServiceRecord;

namespace {

constexpr std::string_view kExpectedBaseName = "73KV";

// The four-iterator form also compares the lengths, so a mere beginning of the name does not
// match. Only A to Z are folded, independent of the locale.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

void ShowPass(platform::Console& console, bool largeBanners) {
    console.SetTextColor(color::Success);
    if (largeBanners) {
        for (std::string_view line : kLargePass) console.Write(line);
    } else {
        console.Write(kShortPass);
    }
}

// An image without a usable length is reported as none, and no check sum is then worked out for
// it.
std::string VersionText(const FirmwareImage& image) {
    char text[160];
    const std::optional<std::uint32_t> length = ImageLength(image);
    if (length) {
        std::snprintf(text, sizeof text, "73KV %4.2f\nFirmware image: %u bytes, check sum %04X\n",
                      static_cast<double>(kProgramVersion), static_cast<unsigned>(*length),
                      static_cast<unsigned>(ImageChecksum(image, *length)));
    } else {
        std::snprintf(text, sizeof text, "73KV %4.2f\nFirmware image: none (give one with --image FILE)\n",
                      static_cast<double>(kProgramVersion));
    }
    return text;
}

// The --image file in place of the carried image, checked before any port is
// touched; the error code when it cannot be had.
std::optional<ErrorCode> ReadImageFile(platform::Platform& platform, std::string_view path,
                                       std::vector<std::uint8_t>& bytes) {
    using Outcome = platform::FileStore::Outcome;
    const platform::FileStore::Result read = platform.files.ReadWholeFile(path, kMaxImageBytes, bytes);
    // A stop request while the file was read ends the run as Esc would.
    if (platform.process.StopRequested()) return kErrorAbortByUser;
    switch (read.outcome) {
        case Outcome::Done:
            // An empty file is read without error, so its size has to be refused here.
            if (!bytes.empty()) return std::nullopt;
            platform.process.AddClosingNote(ImageSizeNote(path, false));
            return kErrorInputFormat;
        case Outcome::TooLarge:
            platform.process.AddClosingNote(ImageSizeNote(path, true));
            return kErrorInputFormat;
        case Outcome::CannotOpen:
            platform.process.AddClosingNote(FileNote("cannot open the image file", path, read.reason));
            return kErrorOpenInputFile;
        // Any outcome not named above is reported as a failed read, with the reason the file store
        // gave.
        default:
            platform.process.AddClosingNote(FileNote("cannot read the image file", path, read.reason));
            return kErrorReadInputFile;
    }
}

// What the files of the options need, before any port is touched. The log
// first, so that a refusal of any other file is recorded.
std::optional<ErrorCode> CheckFiles(platform::Platform& platform, const Options& options, ServiceRecord& record,
                                    std::vector<std::uint8_t>& imageBytes) {
    if (!record.CheckLog()) return kErrorOpenOutputFile;
    if (!options.imageFile.empty()) {
        if (const std::optional<ErrorCode> code = ReadImageFile(platform, options.imageFile, imageBytes)) return code;
    }
    // Checked again when the file is made; here what can fail already fails
    // before the drive search and the reads of the chip.
    if (!options.saveFile.empty()) {
        const platform::FileStore::Result target = platform.files.CheckNewFileTarget(options.saveFile);
        if (target.outcome != platform::FileStore::Outcome::Done) {
            platform.process.AddClosingNote(FileNote("cannot create", options.saveFile, target.reason));
            return kErrorOpenOutputFile;
        }
    }
    // The trace is made now: it is written as the run goes.
    if (!options.traceFile.empty()) {
        // A platform without a trace gives a failed result of its own, so both cases share the
        // refusal below. The largest budget, 4194304 KiB, becomes 4294967296 bytes, one more than
        // 32 bits hold, hence the 64-bit field; 0 stays 0, no limit.
        const platform::RunTrace::Result opened = platform.trace != nullptr
                                                      ? platform.trace->Open(options.traceFile, options.traceBudgetKiB * 1024)
                                                      : platform::RunTrace::Result{false, "this PC keeps no trace"};
        if (!opened.done) {
            platform.process.AddClosingNote(FileNote("cannot create the trace", options.traceFile, opened.reason));
            return kErrorOpenOutputFile;
        }
    }
    return std::nullopt;
}

// A command line refused before anything is done; why may hold the caller's
// words, of any bytes.
Preflight Refused(const std::string& why) {
    Preflight preflight;
    preflight.exitStatus = kExitUsage;
    // Printable works on the reason alone, before the line end is added, so that this line end is
    // not among the characters it may replace. The usage text is joined after the wrapping and
    // keeps its own layout.
    preflight.stderrText = platform::WrapToColumns("73KV: " + Printable(why) + "\n") + UsageText() +
                           "Nothing was done; 73KV --help tells more.\n";
    return preflight;
}

}  // namespace

// Decides whether there is a run at all. An exit status left unset means go on with the options; a
// set one means the texts hold the full answer. The program's name is judged before any option, so
// a renamed program does not even show its help.
Preflight CheckCommandLine(const FirmwareImage& image, std::span<const std::string_view> args,
                           platform::FileStore& files) {
    Preflight preflight;
    if (args.empty() || !ProgramNameAccepted(args[0])) {
        preflight.exitStatus = kExitFileName;
        preflight.stdoutText = kFileNameError;
        return preflight;
    }
    ParsedOptions parsed = ParseOptions(args);
    // Errors come before the answers, so "--help" followed by an unknown option is refused and
    // shows no help page.
    if (!parsed.error.empty()) return Refused(parsed.error);
    if (parsed.options.help) {
        preflight.exitStatus = kExitPass;
        preflight.stdoutText = HelpText();
        return preflight;
    }
    if (parsed.options.version) {
        preflight.exitStatus = kExitPass;
        preflight.stdoutText = VersionText(image);
        return preflight;
    }
    if (!parsed.options.historyFiles.empty()) {
        HistoryListing listing = ListHistory(files, parsed.options.historyFiles);
        preflight.exitStatus = listing.status;
        preflight.stdoutText = std::move(listing.text);
        preflight.stderrText = std::move(listing.error);
        return preflight;
    }
    // Asked last, since it needs the file store and concerns only a real run. An empty answer
    // means that there is nothing to refuse.
    if (const std::string same = SameFileRefusal(files, RunFiles(parsed.options)); !same.empty()) return Refused(same);
    preflight.options = std::move(parsed.options);
    return preflight;
}

// Takes the bare file name out of the path and compares it with 73KV in either letter case.
// "C:\TOOLS\73kv.EXE" becomes "73kv.EXE", then "73kv", and is accepted; "73KV.old.exe" loses only
// ".exe" and is not.
bool ProgramNameAccepted(std::string_view path) {
    // Drive and directory end at the last separator; the extension starts
    // at the last dot after it.
    const std::size_t separator = path.find_last_of("\\/:");
    // A path that ends in a separator leaves an empty name here, which then fails the comparison.
    // Cutting the directory first keeps a dot in its name from being taken for the extension.
    std::string_view file = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t dot = file.find_last_of('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    return EqualIgnoringCase(file, kExpectedBaseName);
}

// Leaves the background blue, so a caller that wants the rest of the screen in another colour sets
// it afterwards, as RunProgram does.
void ShowTitle(platform::Console& console) {
    console.SetBackground(platform::Background::Blue);
    console.SetTextColor(color::Text);
    console.Write("#~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~#\n");
    console.Write("|");
    char title[64];
    // The version takes four characters up to 9.99; 10.00 would take five and push the right-hand
    // bar out of line with the frame.
    std::snprintf(title, sizeof title, "   CDROM Firmware Upgrade Program (V%4.2f)  ", static_cast<double>(kProgramVersion));
    console.SetTextColor(color::Title);
    console.Write(title);
    console.SetTextColor(color::Text);
    console.Write("|\n");
    console.Write("#-------------------------------------------#\n");
}

int RunProgram(platform::Platform& pc, const FirmwareImage& image, std::span<const std::string_view> args,
               const ide::ChannelList& channels) {
    const Preflight preflight = CheckCommandLine(image, args, pc.files);
    // Tests whether a status is set, not whether it differs from zero: --help and --version end
    // with kExitPass and must stop here as well.
    if (preflight.exitStatus) {
        if (!preflight.stdoutText.empty()) pc.process.WriteStdout(preflight.stdoutText);
        if (!preflight.stderrText.empty()) pc.process.WriteStderr(preflight.stderrText);
        return *preflight.exitStatus;
    }
    const Options& options = preflight.options;
    // The run's closing notes go into its end record too.
    NoteKeepingProcess process(pc.process);
    // The same devices as pc, with only the process replaced. From here on the code must use
    // platform: a closing note added through pc.process would go past the wrapper and be missing
    // from the end record.
    platform::Platform platform{pc.ports, pc.console, pc.keyboard, pc.clock, pc.timer, process, pc.heap, pc.files,
                                pc.records, pc.trace, pc.noDriveNote};
    ServiceRecord record(platform, RecordAsked(options), args, process.Notes());
    const auto wordCount = static_cast<std::int16_t>(options.words.size());

    platform::Console& console = platform.console;
    console.SetTextMode();
    console.Clear();
    ShowTitle(console);
    console.SetBackground(platform::Background::Black);

    std::vector<std::uint8_t> fileBytes;
    if (const std::optional<ErrorCode> code = CheckFiles(platform, options, record, fileBytes)) {
        // There is no upgrader yet to ask about the banners, so the words are read directly. The
        // facts in the end record are empty for the same reason: no drive has been looked for.
        ShowFailure(console, *code, LargeBannersRequested(wordCount, options.words));
        record.WriteEnd({}, RecordFailure(*code));
        return ExitStatusFor(*code);
    }
    // The image takes its length as text, "65536" for a file of 65536 bytes. Text and bytes are
    // locals of this function, so whatever the image keeps of them stays valid through the run.
    // Without --image both describe an empty file, and the carried image is chosen below.
    const std::string fileSizeText = std::to_string(fileBytes.size());
    const FirmwareImage fileImage{fileSizeText.c_str(), fileBytes};
    const FirmwareImage& runImage = options.imageFile.empty() ? image : fileImage;
    if (const std::optional<record::ImageFacts> facts = RecordImage(options, runImage)) record.SetImage(*facts);
    // The time shown at the end counts from here, so checking and reading the files is left out of
    // it.
    const std::uint32_t start = platform.clock.NowHundredths();

    FirmwareUpgrader upgrader(platform, runImage);
    upgrader.ParseCommandLine(wordCount, options.words);
    // Set before RunUpgrade because the drive selection depends on them: it probes the positions
    // of these channels and words its prompt by the task.
    upgrader.channels = channels;
    upgrader.task = options.task;
    upgrader.saveFile = options.saveFile;
    upgrader.traceFile = options.traceFile;
    // Without --log the upgrader is given no record, though the local one still exists and gets
    // its end call.
    if (!options.logFile.empty()) upgrader.serviceRecord = &record;
    const std::int16_t upgraded = upgrader.RunUpgrade();
    // The drive's dialogue ends before the end record, as after a failure:
    // the record (and the trace it names) is of the whole run.
    upgrader.LeaveFlashModeEverywhere();
    // Only 1 is success. Any other result ends without the PASS banner, and the end record carries
    // the upgrader's own words for the stop.
    if (upgraded != 1) {
        record.WriteEnd(RecordFacts(upgrader), {std::nullopt, std::string(upgrader.quietStopText), kExitQuietStop});
        return kExitQuietStop;
    }

    // Hundredths of a second cut to whole seconds: a difference of 1299 is shown as 12.
    const std::uint32_t seconds = (platform.clock.NowHundredths() - start) / 100;
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "\nElasped time spent : %2u sec\n", static_cast<unsigned>(seconds));
    console.SetTextColor(color::Information);
    console.Write(elapsed);
    ShowPass(console, upgrader.largeBanners);
    // Puts the colours back after the banner, so that later output does not appear in the PASS
    // colour.
    console.SetTextColor(color::Normal);
    console.SetBackground(platform::Background::Black);
    record.WriteEnd(RecordFacts(upgrader), {std::nullopt, "PASS", kExitPass});
    return kExitPass;
}

}  // namespace app
