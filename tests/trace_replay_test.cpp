// A run recorded at the platform's seam (--trace) and replayed against its
// trace: every port access, the screen and the status come back; a program
// that departs, a trace cut off and a file that is no trace are told.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#define ZSTD_STATIC_LINKING_ONLY  // the size of a frame's header, to reach its first block
#include <zstd.h>

#include "sim/sim_heap.h"
#include "record/history.h"
#include "record/sha256.h"
#include "sim/jedec_flash_chip.h"
#include "support/old_firmware_drive.h"
#include "support/program_run.h"
#include "support/temporary_folder.h"
#include "timing/tick_countdown.h"
#include "trace/event_bytes.h"
#include "trace/frame_writer.h"
#include "trace/recorder.h"
#include "trace/replayer.h"
#include "trace/trace_reader.h"

namespace {

using TracedAccesses = std::vector<sim::PortTrace::Access>;

// Op, port and value decide; whatever else an access carries is left out of the comparison. Both
// ends are handed to std::equal, so a list that is merely the beginning of the other counts as
// different.
bool SameAccesses(const TracedAccesses& a, const TracedAccesses& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.op == y.op && x.port == y.port && x.value == y.value;
    });
}

// What is left of one run, recorded or replayed, in a form the tests can compare. RecordTraced and
// ReplayTrace fill it by position, and screen and notes are both strings: changing the order of
// the fields would still compile while swapping the two.
struct TracedRun {
    test::ProgramRun run;
    std::string screen;
    TracedAccesses accesses;
    std::string notes;
};

// A run of the program on pc with --trace path, through the recorder.
TracedRun RecordTraced(sim::Pc& pc, const app::FirmwareImage& image, const std::string& path,
               std::vector<std::string> words) {
    // Placed in front so that the case's own words follow as further options. It has to happen
    // before args is built, because args holds views into these strings and a later insert would
    // leave them dangling.
    words.insert(words.begin(), {"73KV", "--trace", path});
    const std::vector<std::string_view> args(words.begin(), words.end());
    // One list goes to both the recorder and the run, so that the channels in the trace's header
    // are the ones the program worked on.
    const ide::ChannelList channels = pc.Discover().channels;
    trace::Recorder recorder(pc.platform, args, &image, channels);
    // The program gets the recorder's platform, not the PC's own, since otherwise nothing would
    // reach the trace. Finish follows with the status the run ended with, and the file is complete
    // for reading after that.
    const test::ProgramRun run = test::RunProgramOn(recorder.Traced(), image, words, channels);
    recorder.Finish(run.status);
    // The accesses are taken from the simulated PC's port trace and not from the file written by
    // the recorder. A replay is thus held against what the PC saw, independently of the recorder.
    return {run, pc.screen.Transcript(), pc.trace.Accesses(), pc.process.ClosingNotes()};
}

// The whole file in binary mode, so that no byte is translated. A file that cannot be opened gives
// an empty vector, which ReadTrace then reports as cut off before its first frame.
std::vector<std::uint8_t> TraceFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For tests that need a readable trace. EXPECT is used because ASSERT cannot stand in a function
// that returns a value; after a failure the caller goes on with empty contents and the test is
// already marked as failed.
trace::TraceContents ReadTraceFile(const std::string& path) {
    trace::TraceReadResult read = trace::ReadTrace(TraceFileBytes(path));
    EXPECT_EQ(read.outcome, trace::TraceRead::Done) << read.error;
    return read.trace ? std::move(*read.trace) : trace::TraceContents{};
}

// The program against the trace, as --sim-replay runs it; another image in
// place of the one the trace carries, where given.
TracedRun ReplayTrace(const trace::TraceContents& contents, const app::FirmwareImage* image = nullptr) {
    sim::SimProcess process;
    sim::ScreenModel screen;
    sim::SimHeap heap;
    trace::Replayer replayer(contents, process, screen, heap);
    // Sits between the program and the replayer and notes what the program asks for. The access
    // that departs from the trace is therefore in the list too, which the test with another image
    // relies on.
    sim::PortTrace ports(replayer);
    const platform::Platform& r = replayer.Replaying();
    // The ports are the one part exchanged; the rest of the platform is the replayer's, so that
    // the console, the clock, the files and the timer are answered from the trace as well.
    platform::Platform watched{ports, r.console, r.keyboard, r.clock, r.timer, r.process,
                               r.heap,  r.files,   r.records,  r.trace};
    // Arguments, channels and, unless another is given, the image come out of the trace. No
    // simulated PC takes part, so a replay cannot lean on a state that the trace does not hold.
    test::ProgramRun run =
        test::RunProgramOn(watched, image != nullptr ? *image : replayer.Image(), contents.header.args,
                           replayer.Channels());
    // Finish can itself end the process, for instance when the program stopped where the trace
    // goes on. The status of that exit then replaces the program's own, so callers see one status
    // whichever way the replay ended.
    try {
        replayer.Finish(run.status);
    } catch (const sim::ProcessExit& exit) {
        run = {exit.status, true};
    }
    // The notes as one line, as they read before they were broken to the console's width.
    std::string notes = process.ClosingNotes();
    std::replace(notes.begin(), notes.end(), '\n', ' ');
    return {run, screen.Transcript(), ports.Accesses(), notes};
}

// Each case is run twice, first against a simulated PC with the recorder in between and then
// against the trace alone. The cases cover runs that pass, one that fails in the erase and two
// that end at the prompt, because a replay has to reproduce a failing status as faithfully as a 0.
TEST(TraceReplay, BringsBackEveryPortAccessTheScreenAndTheStatus) {
    const struct {
        const char* what;
        const char* chipName;
        sim::ChipOptions chip;
        // Words that follow the program's name and the trace option; RecordTraced adds those
        // itself.
        std::vector<std::string> words;
        std::vector<sim::ScriptedKey> keys;
        int status;
    } cases[] = {
        {"a whole upgrade", "W29EE011P", {}, {}, {}, 0},
        {"a backup and a log", "W29EE011P", {}, {"--backup", "old.bin", "--log", "shop.log"}, {}, 0},
        {"an erase that fails", "AT49F001NT", test::kEraseFailsSoon, {"--log", "shop.log"}, {}, 246},
        {"Esc at the prompt", "W29EE011P", {}, {}, {sim::KeyOnText(platform::kKeyEsc, "Please Choice")}, 241},
        {"no drive at the chosen position", "W29EE011P", {}, {}, {sim::KeyOnText('1', "Please Choice")}, 240},
        // The file's bytes are the trace's: the replay writes them all.
        {"an image from a file", "W29EE011P", {}, {"--image", "new.bin"}, {}, 0},
    };
    const test::TestImage image(700);
    const test::TestImage imageFile(900, 3);
    for (const auto& c : cases) {
        // A new folder for each case, since each records to the same file name and a trace is
        // refused where a file is already there.
        test::TemporaryFolder folder("trace-replay");
        // A page-write chip needs no erase: the runs stay short.
        sim::PcSetup setup = sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition,
                                                         test::OldFirmwareDrive(c.chipName, c.chip));
        // An empty list means the keys of the default setup, which take the run through the
        // prompt. Assigning it regardless would leave the program without a key to read.
        if (!c.keys.empty()) setup.keys = c.keys;
        sim::Pc pc(setup);
        // Present in each case, though one alone names it. The replay gets no such file: it has to
        // find the bytes in the trace.
        pc.files.files["new.bin"] = imageFile.Bytes();
        const std::string path = folder.Path("run.trace");
        const TracedRun recorded = RecordTraced(pc, image.Image(), path, c.words);
        // If the recording did not end as planned, comparing a replay with it would show nothing
        // about the case, so the test stops here and prints the notes of the recorded run.
        ASSERT_EQ(recorded.run.status, c.status) << c.what << "\n" << recorded.notes;

        const TracedRun replayed = ReplayTrace(ReadTraceFile(path));
        EXPECT_EQ(replayed.run.status, c.status) << c.what << "\n" << replayed.notes;
        EXPECT_EQ(replayed.screen, recorded.screen) << c.what;
        // The sizes in the message tell a replay that stopped early from one that has the same
        // length but differs in some access.
        EXPECT_TRUE(SameAccesses(replayed.accesses, recorded.accesses))
            << c.what << ": " << replayed.accesses.size() << " accesses replayed of " << recorded.accesses.size();
    }
}

// The same program and arguments are replayed with an image of other bytes. Everything up to the
// first data byte is independent of the image, so the departure has to come at that byte and has
// to be reported with both values.
TEST(TraceReplay, AnotherImageDepartsAtTheFirstByteOfTheFirstChunkWithStatus76) {
    test::TemporaryFolder folder("trace-replay");
    sim::Pc pc(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, test::OldFirmwareDrive("AT49F001NT")));
    // The second argument selects different contents for the same size. Equal sizes matter: a
    // different length could make the run depart for another reason than the bytes.
    const test::TestImage recordedImage(300, 1);
    const std::string path = folder.Path("run.trace");
    const TracedRun recorded = RecordTraced(pc, recordedImage.Image(), path, {});
    ASSERT_EQ(recorded.run.status, 0);

    const test::TestImage otherImage(300, 2);
    // A precondition of the whole test. Were the first bytes equal by chance, the departure would
    // come at a later byte and the port, value and position expected below would be wrong.
    ASSERT_NE(otherImage.Bytes()[0], recordedImage.Bytes()[0]);
    const app::FirmwareImage other = otherImage.Image();
    const TracedRun replayed = ReplayTrace(ReadTraceFile(path), &other);
    EXPECT_EQ(replayed.run.status, trace::kExitDeparted);
    EXPECT_NE(replayed.notes.find("departs from the trace"), std::string::npos) << replayed.notes;
    EXPECT_NE(replayed.notes.find("chunk 0 at 0x0000"), std::string::npos) << replayed.notes;
    // The text comes to 68 characters with two hex digits for each value, so it fits with its
    // terminator. It is searched for in notes whose line breaks have become spaces, hence one
    // unbroken line here.
    char expected[80];
    std::snprintf(expected, sizeof expected, "the trace holds out8 0x173 = 0x%02X; the program did out8 0x173 = 0x%02X",
                  recordedImage.Bytes()[0], otherImage.Bytes()[0]);
    EXPECT_NE(replayed.notes.find(expected), std::string::npos) << replayed.notes;
    // Every access before it was the recorded one; the first that differs
    // is the chunk's first byte (what follows is the program's way out).
    const auto differs = std::mismatch(replayed.accesses.begin(), replayed.accesses.end(), recorded.accesses.begin(),
                                       recorded.accesses.end(), [](const auto& x, const auto& y) {
                                           return x.op == y.op && x.port == y.port && x.value == y.value;
                                       });
    // Both ends are excluded before the iterators are dereferenced. Reaching an end would mean
    // that one list is simply the beginning of the other, with no access at which they disagree.
    ASSERT_NE(differs.first, replayed.accesses.end());
    ASSERT_NE(differs.second, recorded.accesses.end());
    EXPECT_EQ(differs.first->port, 0x173);
    EXPECT_EQ(differs.first->value, otherImage.Bytes()[0]);
    EXPECT_EQ(differs.second->port, 0x173);
    EXPECT_EQ(differs.second->value, recordedImage.Bytes()[0]);
}

// A trace cut in half is still worth replaying: the reader keeps the whole frames and marks the
// trace as cut off, and the replay runs up to the last event held. It then ends with the status of
// a departure, although the program did nothing different.
TEST(TraceReplay, ATraceCutOffShowsTheRunAsItStoodWithStatus76) {
    test::TemporaryFolder folder("trace-replay");
    sim::Pc pc(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, test::OldFirmwareDrive("W29EE011P")));
    const test::TestImage image(20000);
    const std::string path = folder.Path("run.trace");
    const TracedRun recorded = RecordTraced(pc, image.Image(), path, {});
    ASSERT_EQ(recorded.run.status, 0);
    std::vector<std::uint8_t> bytes = TraceFileBytes(path);
    // Keeps the halving meaningful. A very short file might lose its first frame as well, and then
    // ReadTrace would have nothing to hand back.
    ASSERT_GT(bytes.size(), 1000u);
    bytes.resize(bytes.size() / 2);

    trace::TraceReadResult read = trace::ReadTrace(bytes);
    ASSERT_EQ(read.outcome, trace::TraceRead::Done) << read.error;
    EXPECT_TRUE(read.trace->cutOff);
    const TracedRun replayed = ReplayTrace(*read.trace);
    EXPECT_EQ(replayed.run.status, trace::kExitDeparted);
    EXPECT_NE(replayed.notes.find("the trace ends at event "), std::string::npos) << replayed.notes;
    EXPECT_NE(replayed.notes.find("it was cut off"), std::string::npos) << replayed.notes;
    EXPECT_LT(replayed.accesses.size(), recorded.accesses.size());
    // The replayed screen has to be the beginning of the recorded one, character for character.
    // The two checks after it place the stop: progress dots were already shown, but the final PASS
    // was not.
    EXPECT_EQ(recorded.screen.substr(0, replayed.screen.size()), replayed.screen);
    EXPECT_EQ(replayed.screen.find("PASS"), std::string::npos);
    EXPECT_NE(replayed.screen.find("....."), std::string::npos);
}

// A file of frames holding contents, compressed as the writer does.
std::vector<std::uint8_t> InFrames(const std::vector<std::uint8_t>& contents, const std::string& folder) {
    // One fixed name serves each call, and the file is opened with O_EXCL, so it has to be removed
    // at the end or the next call in the same folder could not create it.
    const std::string path = folder + "/framed";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    {
        // The second argument is the budget in bytes, and 0 sets none. The writer is closed before
        // the file is read back, so that what was handed over is in it.
        trace::FrameWriter writer(fd, 0);
        writer.Hand(contents, 0);
        writer.Close();
    }
    std::vector<std::uint8_t> bytes = TraceFileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// Refusal has two stages. ReadTrace judges the frames and the header, so a fault there shows in
// its outcome; it does not judge the events. CheckEvents walks through those and answers with an
// error text, empty when they are in order. The two tables below follow this split.
TEST(TraceRead, FilesThatAreNoWholeTraceAreRefusedBeforeAnythingRuns) {
    test::TemporaryFolder folder("trace-read");
    trace::TraceHeader header;
    header.programVersion = "1.30";
    header.args = {"73KV"};
    std::vector<std::uint8_t> whole;
    trace::ByteSink sink(whole);
    trace::WriteHeader(header, sink);
    std::vector<std::uint8_t> versionThree = whole;
    // The version is the byte directly after the magic, so this changes the version and leaves the
    // rest of the header as a valid one.
    versionThree[trace::kMagic.size()] = 3;
    const std::vector<std::uint8_t> headerCut(whole.begin(), whole.end() - 3);
    std::vector<std::uint8_t> badTag = whole;
    badTag.push_back(0xEE);
    std::vector<std::uint8_t> afterEnd = whole;
    // The end of a run with status 0, followed by a tick. Both are well formed by themselves; it
    // is their order that has to be refused.
    afterEnd.insert(afterEnd.end(), {static_cast<std::uint8_t>(trace::Tag::End), 0, static_cast<std::uint8_t>(trace::Tag::Tick)});
    // Puts events behind a valid header, so that a refusal can come from the events alone.
    const auto withEvents = [&](std::vector<std::uint8_t> events) {
        std::vector<std::uint8_t> contents = whole;
        contents.insert(contents.end(), events.begin(), events.end());
        return contents;
    };
    constexpr auto kIn8 = static_cast<std::uint8_t>(trace::Tag::In8);
    constexpr auto kGroup = static_cast<std::uint8_t>(trace::Tag::Group);
    constexpr auto kTick = static_cast<std::uint8_t>(trace::Tag::Tick);
    std::vector<std::uint8_t> flipped = InFrames(whole, folder.Root());
    // A single bit in the middle of the only frame. No whole frame precedes it, which is why the
    // expected message counts the damage from byte 0.
    flipped[flipped.size() / 2] ^= 0x01;

    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        trace::TraceRead outcome;
        const char* error;
    } cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o'}, trace::TraceRead::NotATrace, "it is not a trace"},
        {"frames of something else", InFrames({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, folder.Root()),
         trace::TraceRead::NotATrace, "it is not a trace"},
        {"a later version", InFrames(versionThree, folder.Root()), trace::TraceRead::UnknownVersion,
         "its format is version 3; this program reads versions 1 and 2"},
        {"a header cut short", InFrames(headerCut, folder.Root()), trace::TraceRead::Damaged, "its header is damaged"},
        {"a byte changed", flipped, trace::TraceRead::Damaged, "it is damaged after byte 0"},
        {"bytes after the frames", [&] {
             std::vector<std::uint8_t> bytes = InFrames(whole, folder.Root());
             bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
             return bytes;
         }(),
         trace::TraceRead::Damaged, "it is damaged after byte"},
    };
    for (const auto& c : cases) {
        const trace::TraceReadResult read = trace::ReadTrace(c.file);
        EXPECT_EQ(read.outcome, c.outcome) << c.what;
        EXPECT_NE(read.error.find(c.error), std::string::npos) << c.what << ": " << read.error;
    }

    // Damage among the events shows only in the walk through them.
    const struct {
        // A group gives the number of events just before it that repeat, then the number of
        // further rounds. The last row holds two reads and a group of 2 with 5 rounds, so it
        // stands for 2 + 2 * 5 = 12 events. A group may not reach back past the first event or
        // across a tick, and its rounds count towards the bound on events.
        const char* what;
        std::vector<std::uint8_t> contents;
        const char* error;
    } events[] = {
        {"no tag of the format", badTag, "its events are damaged after event 0"},
        {"an event after the end", afterEnd, "events follow the end of the run (event 1)"},
        {"a group of nothing", withEvents({kGroup, 1, 3}), "its events are damaged after event 0"},
        {"a group longer than what came before it", withEvents({kIn8, 0xF7, 0x01, 0x50, kGroup, 2, 1}),
         "its events are damaged after event 1"},
        {"a group across a tick", withEvents({kIn8, 0xF7, 0x01, 0x50, kTick, kGroup, 1, 1}),
         "its events are damaged after event 1"},
        {"a group of more events than any run", withEvents({kIn8, 0xF7, 0x01, 0x50, kGroup, 1, 0x80, 0x80, 0x80, 0x80, 0x20}),
         "it holds more events than any run"},
        {"a date no calendar takes",
         withEvents({static_cast<std::uint8_t>(trace::Tag::UnixSeconds), 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
         "its events are damaged after event 0"},
        {"a group as it should be", withEvents({kIn8, 0xF7, 0x01, 0x50, kIn8, 0xF7, 0x01, 0x58, kGroup, 2, 5}), ""},
    };
    for (const auto& e : events) {
        const trace::TraceReadResult read = trace::ReadTrace(InFrames(e.contents, folder.Root()));
        // These files have whole frames and a valid header, so ReadTrace has to accept them. If it
        // refused one, the row would no longer test the walk through the events.
        ASSERT_EQ(read.outcome, trace::TraceRead::Done) << e.what << ": " << read.error;
        // Compared in full, unlike the search for a part of the text above, so the good row
        // demands an empty error and the others the exact event number.
        EXPECT_EQ(trace::CheckEvents(*read.trace), e.error) << e.what;
    }
}

// One frame of contents as zstd makes it, with or without the fields the
// writer always gives.
std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& contents, bool checksum = true,
                                bool contentSize = true) {
    // The library leaves the checksum out unless asked for it, so both flags are set explicitly.
    // Tests can then omit one field at a time and see which of them the reader insists on.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
    // The bound is the worst case for contents of this size, bytes that do not compress included.
    // Either branch can finish in one call and then shrink the buffer to what was used.
    std::vector<std::uint8_t> frame(ZSTD_compressBound(contents.size()));
    if (contentSize) {
        frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), contents.data(), contents.size()));
    } else {
        // Streamed, as a packer that cannot know the size writes it.
        ZSTD_inBuffer in{contents.data(), contents.size(), 0};
        ZSTD_outBuffer out{frame.data(), frame.size(), 0};
        // Ending the frame in the same call is possible because the output has room for the worst
        // case; otherwise the call would have to be repeated until nothing remained to be written.
        ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
        frame.resize(out.pos);
    }
    ZSTD_freeCCtx(context);
    return frame;
}

// Plain concatenation without anything between the parts. It serves both for frames, which follow
// each other directly in a file, and for the uncompressed contents expected from them.
std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A frame of a few KB that claims some 525 MiB: blocks of 128 KiB of one
// byte each, without a content size.
std::vector<std::uint8_t> ZstdBomb() {
    std::vector<std::uint8_t> bomb = {0x28, 0xB5, 0x2F, 0xFD, 0x04 /* checksum, no size */, 0x38 /* 128 KiB window */};
    // A zstd block header is 24 bits, low byte first: bit 0 marks the last block, the next two
    // bits give the type, 1 being one repeated byte, and the rest is the size. 131072 << 3 | 2 is
    // 0x100002, written as 02 00 10 and followed by the byte to repeat.
    constexpr std::uint32_t kRleBlock = (128u * 1024) << 3 | 1 << 1;
    for (int block = 0; block < 4200; ++block) {
        // The last block alone gets bit 0 set, making 0x100003. The frame is then complete in
        // form, and the reader has to refuse it for its size: 4200 blocks of 128 KiB are 525 MiB,
        // out of 4200 * 4 bytes of blocks.
        const std::uint32_t word = kRleBlock | (block == 4199 ? 1 : 0);
        bomb.insert(bomb.end(), {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                 static_cast<std::uint8_t>(word >> 16), 0x00});
    }
    // Fills the place of the checksum that the frame header announces. The expected error is about
    // the size, so the reader has to give up before these bytes matter.
    bomb.insert(bomb.end(), {0, 0, 0, 0});
    return bomb;
}

// Tells an interrupted recording from a corrupted one. An incomplete last frame is dropped and the
// frames before it are used, with cutOff set. If the first frame is the incomplete one, there is
// no header to work with and the outcome is CutOff without contents. A fault in a frame that
// others follow is damage.
TEST(TraceRead, AFileIsCutOffOnlyInsideItsLastFrameAndDamagedAnywhereElse) {
    trace::TraceHeader header;
    header.programVersion = "1.30";
    header.args = {"73KV"};
    std::vector<std::uint8_t> head;
    trace::ByteSink sink(head);
    trace::WriteHeader(header, sink);
    constexpr auto kIn8 = static_cast<std::uint8_t>(trace::Tag::In8);
    const std::vector<std::uint8_t> first = {kIn8, 0xF7, 0x01, 0x50}, second = {kIn8, 0xF7, 0x01, 0x58};
    // The header has a frame of its own here, so that a cut in a later frame still leaves a
    // readable trace, and each read has its own, so that losing the last frame loses exactly one
    // event.
    const std::vector<std::uint8_t> headFrame = Frame(head), firstFrame = Frame(first), secondFrame = Frame(second);
    const std::vector<std::uint8_t> three = Joined({headFrame, firstFrame, secondFrame});
    // The middle frame's first block claims more than any block holds.
    std::vector<std::uint8_t> impossibleBlock = three;
    // The block header starts after the whole first frame and the second frame's own header, whose
    // length depends on the fields it carries; the library is asked for it rather than assuming a
    // number.
    const std::size_t blockAt = headFrame.size() + ZSTD_frameHeaderSize(firstFrame.data(), firstFrame.size());
    // As a block header the three bytes read 0xFFFFF8, and shifted right by 3 that is a size of
    // 2097151 bytes, while zstd allows 128 KiB at most. Such a block would run past the end of the
    // file and so resemble a cut; the size has to be recognized as impossible first.
    impossibleBlock[blockAt] = 0xF8;
    impossibleBlock[blockAt + 1] = 0xFF;
    impossibleBlock[blockAt + 2] = 0xFF;
    // Takes bytes off the end. The second argument may not exceed the size, as the subtraction
    // would wrap around and ask for an enormous vector.
    const auto cut = [](std::vector<std::uint8_t> bytes, std::size_t less) {
        bytes.resize(bytes.size() - less);
        return bytes;
    };
    // What the reader should hand back: the header and the events in one run of bytes, with no
    // sign of where one frame ended and the next began.
    const auto withHead = [&](std::vector<std::uint8_t> events) { return Joined({head, events}); };

    // Two rows that look alike have opposite outcomes: a frame without its content size is read,
    // because a packer that streams cannot know it, while a frame without a checksum is refused,
    // because changed contents could pass unnoticed. Files of other packers are recognized by
    // their first bytes and named in the error.
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        trace::TraceRead outcome;
        const char* error;
        std::vector<std::uint8_t> contents;  // as read, when Done
        bool cutOff;
    } cases[] = {
        {"three whole frames", three, trace::TraceRead::Done, "", withHead(Joined({first, second})), false},
        {"cut inside the last frame", cut(three, 3), trace::TraceRead::Done, "", withHead(first), true},
        {"cut inside the last frame's magic", Joined({headFrame, firstFrame, {0x28, 0xB5}}), trace::TraceRead::Done, "",
         withHead(first), true},
        {"an empty file", {}, trace::TraceRead::CutOff, "it was cut off before its first frame was written", {}, false},
        {"two bytes of a frame's magic", {0x28, 0xB5}, trace::TraceRead::CutOff, "before its first frame was written",
         {}, false},
        {"cut inside its first frame's header", cut(headFrame, headFrame.size() - 6), trace::TraceRead::CutOff,
         "it was cut off before its first frame ended", {}, false},
        {"cut inside its first frame", cut(headFrame, 5), trace::TraceRead::CutOff,
         "it was cut off before its first frame ended", {}, false},
        {"a middle frame with an impossible block size", impossibleBlock, trace::TraceRead::Damaged,
         "it is damaged after byte", {}, false},
        {"a frame without its content size", Joined({Frame(head, true, false), firstFrame}), trace::TraceRead::Done, "",
         withHead(first), false},
        {"a frame without its checksum", Joined({headFrame, Frame(first, false)}), trace::TraceRead::Damaged,
         "carries no checksum of its contents", {}, false},
        {"a zstd bomb", ZstdBomb(), trace::TraceRead::Damaged, "it expands to more than any trace holds", {}, false},
        {"gzip", {0x1F, 0x8B, 0x08, 0x00, 0x00}, trace::TraceRead::NotATrace, "it is a gzip file, not a trace", {},
         false},
        {"xz", {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00}, trace::TraceRead::NotATrace, "it is a xz file", {}, false},
        {"zip", {'P', 'K', 0x03, 0x04, 0x14}, trace::TraceRead::NotATrace, "it is a zip file", {}, false},
        {"bzip2", {'B', 'Z', 'h', '9', '1'}, trace::TraceRead::NotATrace, "it is a bzip2 file", {}, false},
    };
    for (const auto& c : cases) {
        const trace::TraceReadResult read = trace::ReadTrace(c.file);
        EXPECT_EQ(read.outcome, c.outcome) << c.what << ": " << read.error;
        EXPECT_NE(read.error.find(c.error), std::string::npos) << c.what << ": " << read.error;
        // The remaining columns have a meaning for a trace that was read. The second condition
        // keeps a failed expectation above from turning into access to an empty optional.
        if (c.outcome != trace::TraceRead::Done || !read.trace) continue;
        EXPECT_EQ(read.trace->contents, c.contents) << c.what;
        EXPECT_EQ(read.trace->cutOff, c.cutOff) << c.what;
    }
}

// Each argument the trace keeps is compared: the same call replays, a call
// that differs in one of them departs and says what each holds.
TEST(TraceReplay, EveryArgumentTheTraceKeepsIsComparedWithTheProgramsCall) {
    using Tag = trace::Tag;
    using Outcome = platform::FileStore::Outcome;
    const auto tag = [](trace::ByteSink& sink, Tag t) { sink.Byte(static_cast<std::uint8_t>(t)); };
    // Each row writes one event by hand and gives two calls, one with the arguments the event
    // holds and one with a single argument changed. A comparison dropped from the replayer would
    // let the second call pass and fail the row.
    const struct {
        const char* what;
        std::function<void(trace::ByteSink&)> event;
        std::function<void(platform::Platform&)> same, other;
        const char* departure;
    } cases[] = {
        {"an out16's value",
         [&](trace::ByteSink& s) { tag(s, Tag::Out16), s.Word(0x1F0), s.Word(0xA55A); },
         [](platform::Platform& p) { p.ports.Out16(0x1F0, 0xA55A); },
         [](platform::Platform& p) { p.ports.Out16(0x1F0, 0xA55B); },
         "the trace holds out16 0x1F0 = 0xA55A; the program did out16 0x1F0 = 0xA55B"},
        {"a file read's limit",
         [&](trace::ByteSink& s) {
             // The name and the limit are what the program passes; the values after them are the
             // answer the replay gives back. The differing call below asks for the same name with
             // a limit of 65537 instead of 65536.
             tag(s, Tag::ReadWholeFile), s.Text("new.bin"), s.Number(65536), s.Byte(0), s.Text(""),
                 s.Block(std::vector<std::uint8_t>{1, 2});
         },
         [](platform::Platform& p) {
             std::vector<std::uint8_t> bytes;
             (void)p.files.ReadWholeFile("new.bin", 65536, bytes);
         },
         [](platform::Platform& p) {
             std::vector<std::uint8_t> bytes;
             (void)p.files.ReadWholeFile("new.bin", 65537, bytes);
         },
         "the trace holds the reading of a file of \"new.bin\""},
        {"the size of a file made",
         [&](trace::ByteSink& s) {
             // Making a file takes two events, the call with its name and size and then its
             // outcome. With 3 held here, the call that brings 4 bytes under the same name has to
             // depart at the first of them.
             tag(s, Tag::CreateNewFile), s.Text("old.bin"), s.Number(3);
             tag(s, Tag::FileCreated), s.Byte(static_cast<std::uint8_t>(Outcome::Done)), s.Text("");
         },
         [](platform::Platform& p) {
             const std::uint8_t bytes[3] = {};
             (void)p.files.CreateNewFile("old.bin", bytes, [] { return false; });
         },
         [](platform::Platform& p) {
             const std::uint8_t bytes[4] = {};
             (void)p.files.CreateNewFile("old.bin", bytes, [] { return false; });
         },
         "the program did the making of a file of \"old.bin\", 4 bytes"},
    };
    trace::TraceHeader header;
    header.programVersion = "1.30";
    header.args = {"73KV"};
    for (const auto& c : cases) {
        // A complete trace around the one event: header, event and an end with status 0. Without
        // the end, the matching call could not finish with a match.
        std::vector<std::uint8_t> contents;
        trace::ByteSink sink(contents);
        trace::WriteHeader(header, sink);
        c.event(sink);
        tag(sink, Tag::End), sink.Signed(0);
        const trace::TraceReadResult read = trace::ReadTrace(Frame(contents));
        ASSERT_TRUE(read.trace) << c.what << ": " << read.error;
        // A new replayer for each of the two calls, because a replayer moves along its trace and
        // the first call would have used up the event that the second needs.
        for (const bool same : {true, false}) {
            sim::SimProcess process;
            sim::ScreenModel screen;
            sim::SimHeap heap;
            trace::Replayer replayer(*read.trace, process, screen, heap);
            int status = 0;
            // A call that departs ends the simulated process by throwing, so Finish is not reached
            // and the status comes from the exception. When nothing is thrown the status stays 0,
            // as expected of the matching call.
            try {
                (same ? c.same : c.other)(replayer.Replaying());
                replayer.Finish(0);
            } catch (const sim::ProcessExit& exit) {
                status = exit.status;
            }
            std::string notes = process.ClosingNotes();
            // The notes are broken to the console's width, and a break could fall within the text
            // searched for.
            std::replace(notes.begin(), notes.end(), '\n', ' ');
            EXPECT_EQ(status, same ? 0 : trace::kExitDeparted) << c.what << ": " << notes;
            if (!same) {
                EXPECT_NE(notes.find(c.departure), std::string::npos) << c.what << ": " << notes;
            }
        }
    }
}

// A tick source that ticks when the test says, as the real PC's thread does
// at any moment between two calls.
class ManualTicks final : public platform::TimerInterrupt {
public:
    // The vector is a plain variable, so installing and removing the hook works as on a real
    // timer, but no tick happens until Tick is called.
    platform::TickHandlerFn ReadTickVector() override { return vector_; }
    void WriteTickVector(platform::TickHandlerFn handler) override { vector_ = handler; }
    void AcknowledgeInterrupt() override {}
    void Tick() {
        // The handler gets this object as its timer, the way an interrupt would pass it. With no
        // handler installed a tick is lost without effect.
        if (vector_ != nullptr) vector_(*this);
    }

private:
    platform::TickHandlerFn vector_ = nullptr;
};

// A tick can arrive between two calls, a moment a trace cannot name. The recorder therefore holds
// it and delivers it at the end of the next call, a place the replay can find again. Here the
// countdown goes 5, 4, 2 while recording, and the replay has to show the same numbers after the
// same calls.
TEST(TraceTicks, ATickFromOutsideReachesTheHandlerAtTheEndOfTheNextCallAndThereAgainOnReplay) {
    test::TemporaryFolder folder("trace-ticks");
    sim::Pc pc;
    ManualTicks ticks;
    // The PC's own parts with the timer exchanged, so that ticks come exactly where the test puts
    // them.
    platform::Platform real{pc.trace, pc.screen, pc.keyboard, pc.machine, ticks, pc.process, pc.heap, pc.files,
                            &pc.records};
    const std::string path = folder.Path("ticks.trace");
    const std::vector<std::string_view> args = {"73KV", "--trace", path};
    std::vector<std::uint16_t> countdowns;
    {
        trace::Recorder recorder(real, args, nullptr);
        platform::Platform& traced = recorder.Traced();
        // No program runs in this test, so the test itself takes the steps a run would: open the
        // trace, install the hook, remove it and finish.
        ASSERT_TRUE(traced.trace->Open(path, 0).done);
        // Installed through the recorder's timer and not on ticks directly. The recorder has to
        // stand between the source and the handler to be able to hold a tick back.
        ASSERT_TRUE(timing::InstallTickHook(traced.timer));
        timing::TickCountdown = 5;
        traced.ports.In8(0x1F7);
        ticks.Tick();
        // Held: the system sees nothing until its next call returns.
        countdowns.push_back(timing::TickCountdown);
        traced.ports.In8(0x1F7);
        countdowns.push_back(timing::TickCountdown);
        // Two ticks before one call: both are kept and delivered together when it returns, taking
        // the countdown from 4 to 2. Merging them into one would give 3.
        ticks.Tick();
        ticks.Tick();
        // Reading the clock is enough to let held ticks through; it does not take a port access.
        traced.clock.NowMicros();
        countdowns.push_back(timing::TickCountdown);
        EXPECT_TRUE(timing::RemoveTickHook(traced.timer));
        recorder.Finish(0);
    }
    EXPECT_EQ(countdowns, (std::vector<std::uint16_t>{5, 4, 2}));

    const trace::TraceContents contents = ReadTraceFile(path);
    sim::SimProcess process;
    sim::ScreenModel screen;
    sim::SimHeap heap;
    trace::Replayer replayer(contents, process, screen, heap);
    platform::Platform& replaying = replayer.Replaying();
    ASSERT_TRUE(replaying.trace->Open(path, 0).done);
    ASSERT_TRUE(timing::InstallTickHook(replaying.timer));
    // The countdown is shared by the whole process and still holds the value left by the
    // recording, so it has to start from 5 again.
    timing::TickCountdown = 5;
    std::vector<std::uint16_t> replayed;
    // From here on the calls are those of the recording in the same order, but nothing calls Tick:
    // each decrement seen below has to come from the tick events in the trace.
    replaying.ports.In8(0x1F7);
    replayed.push_back(timing::TickCountdown);
    replaying.ports.In8(0x1F7);
    replayed.push_back(timing::TickCountdown);
    replaying.clock.NowMicros();
    replayed.push_back(timing::TickCountdown);
    EXPECT_TRUE(timing::RemoveTickHook(replaying.timer));
    replayer.Finish(0);
    EXPECT_EQ(replayed, countdowns);
}

// The log has one record to a line, the start first and the end second. The end record gives the
// size and digest of the finished file, so the trace has to be sealed before that record is
// written; a byte added to the file later would break both values.
TEST(TraceFile, TheEndRecordNamesTheWholeTraceWithItsBytesAndDigest) {
    test::TemporaryFolder folder("trace-record");
    sim::Pc pc(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, test::OldFirmwareDrive("W29EE011P")));
    const test::TestImage image(256);
    const std::string path = folder.Path("run.trace");
    const TracedRun recorded = RecordTraced(pc, image.Image(), path, {"--log", "shop.log"});
    ASSERT_EQ(recorded.run.status, 0) << recorded.notes;
    const std::string log = pc.log.Text("shop.log");
    const std::string endLine = log.substr(log.find('\n') + 1);
    const nlohmann::json start = nlohmann::json::parse(log.substr(0, log.find('\n')));
    const nlohmann::json end = nlohmann::json::parse(endLine.substr(0, endLine.find('\n')));
    const std::vector<std::uint8_t> bytes = TraceFileBytes(path);
    EXPECT_EQ(start["trace"]["path"], path);
    EXPECT_EQ(end["trace"]["path"], path);
    EXPECT_EQ(end["trace"]["bytes"], bytes.size());
    EXPECT_EQ(end["trace"]["sha256"], record::Sha256Hex(bytes));
    // Null stands for a trace that holds the run to its end; a number would be the event at which
    // it stops.
    EXPECT_TRUE(end["trace"]["stops_at_event"].is_null());
    // The run id is the header's.
    EXPECT_EQ(ReadTraceFile(path).header.runId, end["run"]);
}

// A run asked to leave a trace must not start without one. Both ways of failing to create the file
// are tried, and the empty list of accesses shows that the refusal comes before the drive is
// touched.
TEST(TraceFile, ATraceThatCannotBeMadeRefusesTheRunWithCode2BeforeAnyPortAccess) {
    test::TemporaryFolder folder("trace-record");
    const std::string exists = folder.Path("exists.trace");
    // The contents are checked again after the loop: an existing file has to be refused without
    // being truncated or overwritten.
    std::ofstream(exists) << "kept";
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"a file there already", exists},
        {"a folder that is missing", folder.Path("missing/run.trace")},
    };
    for (const auto& c : cases) {
        sim::Pc pc;
        const test::TestImage image(256);
        const TracedRun recorded = RecordTraced(pc, image.Image(), c.path, {});
        EXPECT_EQ(recorded.run.status, 253) << c.what;
        EXPECT_TRUE(recorded.accesses.empty()) << c.what;
        EXPECT_NE(recorded.notes.find("cannot create the trace"), std::string::npos) << c.what << recorded.notes;
    }
    EXPECT_EQ(folder.Contents("exists.trace"), "kept");
}

// The trace's side of the seam, failing where the test says.
class FailingTrace final : public platform::RunTrace {
public:
    Result Open(std::string_view, std::uint64_t) override { return {true, {}}; }
    // The reason is given on success too and has a meaning only when done is false.
    Result Flush() override { return {!flushFails, "No space left on device"}; }
    Sealed Seal(int) override {
        // A fixed size that matches no file. Finding it in the end record shows that the program
        // passes on what Seal reports.
        Sealed sealed;
        sealed.made = true;
        sealed.bytes = 1234;
        sealed.stopsAtEvent = stopsAt;
        return sealed;
    }
    bool flushFails = false;
    std::optional<std::uint64_t> stopsAt;
};

// The trace is flushed before the erase, the last moment at which stopping costs nothing. If that
// fails, the run has to end there: the chip still holds the old firmware, the user is told so, and
// the history counts the run as stopped before any change.
TEST(TraceFile, ATraceNotOnTheDiskBeforeTheEraseEndsTheRunWithCode4AndTheChipUnchanged) {
    sim::Pc pc(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, test::OldFirmwareDrive("AT49F001NT")));
    FailingTrace failing;
    failing.flushFails = true;
    // A copy in which the trace alone is exchanged. The other parts are still the PC's, so its
    // chip, log and notes can be examined afterwards.
    platform::Platform traced = pc.platform;
    traced.trace = &failing;
    const test::TestImage image(256);
    const test::ProgramRun run = test::RunProgramOn(traced, image.Image(), {"73KV", "--trace", "t", "--log", "l"});
    EXPECT_EQ(run.status, 251);
    EXPECT_NE(pc.process.ClosingNotes().find("cannot write the trace to t"), std::string::npos);
    EXPECT_NE(pc.process.ClosingNotes().find("nothing on the flash chip was changed"), std::string::npos);
    const auto& contents = pc.ChipAs<sim::JedecFlashChip>(sim::kDefaultDrivePosition).Contents();
    // Compares the flash window with the old firmware byte for byte, so that an erase or a single
    // programmed byte would show.
    EXPECT_TRUE(std::equal(contents.begin(), contents.begin() + test::kFlashWindow, test::OldFirmwareWindow().begin()));
    // The log holds the end record alone: --history counts a run that changed nothing.
    const std::string log = pc.log.Text("l");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.find("\"record\":\"start\""), std::string::npos) << log;
    const std::vector<std::string_view> logs = {"l"};
    const record::HistoryListing listing = record::ListHistory(pc.files, logs);
    EXPECT_NE(listing.text.find("1 run: 0 passed, 0 failed, 1 stopped before any change"), std::string::npos)
        << listing.text;
}

// Once the chip is being written, losing the trace is no reason to stop. The run goes on to status
// 0, and the shortfall is told in the end record alone.
TEST(TraceFile, ATraceThatStopsShortDuringTheWriteIsToldInTheEndRecord) {
    sim::Pc pc(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, test::OldFirmwareDrive("W29EE011P")));
    FailingTrace failing;
    failing.stopsAt = 4321;
    platform::Platform traced = pc.platform;
    traced.trace = &failing;
    const test::TestImage image(256);
    const test::ProgramRun run = test::RunProgramOn(traced, image.Image(), {"73KV", "--trace", "t", "--log", "l"});
    EXPECT_EQ(run.status, 0);
    const std::string log = pc.log.Text("l");
    // Skips the start record. What remains is the end record with its line break, which the parser
    // accepts as white space.
    const nlohmann::json end = nlohmann::json::parse(log.substr(log.find('\n') + 1));
    EXPECT_EQ(end["trace"]["stops_at_event"], 4321);
    EXPECT_EQ(end["trace"]["bytes"], 1234);
}

// On Linux /dev/full accepts being opened and fails each write for want of space. The first frame
// is already lost, so the trace stops at event 0 and not at 250, where the second frame begins,
// and no byte counts as written.
TEST(FrameWriter, AFrameThatCannotBeWrittenStopsTheTraceAtItsFirstEvent) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    trace::FrameWriter writer(fd, 0);
    writer.Hand(std::vector<std::uint8_t>(1000, 7), 0);
    writer.Hand(std::vector<std::uint8_t>(1000, 8), 250);
    const platform::RunTrace::Result synced = writer.Sync();
    EXPECT_FALSE(synced.done);
    EXPECT_NE(synced.reason.find("No space left"), std::string::npos) << synced.reason;
    const platform::RunTrace::Sealed sealed = writer.Close();
    EXPECT_EQ(sealed.stopsAtEvent, std::optional<std::uint64_t>(0));
    EXPECT_EQ(sealed.bytes, 0u);
}

// Frames past the budget are not written: the trace stops at the first
// event of the first frame that would take it past.
TEST(FrameWriter, TheTraceStopsBeforeItGrowsPastItsBudget) {
    test::TemporaryFolder folder("frame-budget");
    const std::string path = folder.Path("budget.trace");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Room for two frames of some 900 bytes but not for a third: about 1800 bytes fit into 2048,
    // about 2700 do not.
    trace::FrameWriter writer(fd, 2 * 1024);
    std::vector<std::uint8_t> noise(900);
    std::uint32_t seed = 1;
    for (int frame = 0; frame < 4; ++frame) {
        // A simple generator whose high byte is used, so that the frames stay about as long as
        // their contents. The seed runs on from frame to frame, and the fixed start makes each run
        // of the test the same.
        for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
        writer.Hand(noise, frame * 100u);
    }
    const platform::RunTrace::Result synced = writer.Sync();
    EXPECT_FALSE(synced.done);
    EXPECT_NE(synced.reason.find("budget of 2 KiB"), std::string::npos) << synced.reason;
    const platform::RunTrace::Sealed sealed = writer.Close();
    // Frames start at events 0, 100, 200 and 300. The third is the first that does not fit, so its
    // first event is where the trace stops.
    EXPECT_EQ(sealed.stopsAtEvent, std::optional<std::uint64_t>(200));
    EXPECT_LE(sealed.bytes, 2u * 1024);
    EXPECT_EQ(std::filesystem::file_size(path), sealed.bytes);
}

// A write that fails halfway leaves part of a frame in the file. The writer has to take that part
// away again, because the sealed size and digest describe whole frames and must match what is on
// the disk.
TEST(FrameWriter, AFrameWrittenInPartLeavesTheFileAtTheLastWholeFrameAsSealed) {
    test::TemporaryFolder folder("frame-writer");
    const std::string path = folder.Path("run.trace");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Bytes that do not compress, so that each frame is some 1000 bytes; the
    // disk is full in the middle of the second.
    std::vector<std::uint8_t> noise(1000);
    std::uint32_t seed = 1;
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the file size limit raises this signal, whose default action ends the process.
    // Ignored, it lets the write fail with an error that the writer can handle.
    const auto keptSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = before;
    // The first frame of some 1000 bytes fits below the limit and the second crosses it, so that
    // part of the second is written before the error. The soft limit alone is lowered, which
    // allows it to be raised again afterwards.
    full.rlim_cur = 1500;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    platform::RunTrace::Sealed sealed;
    {
        trace::FrameWriter writer(fd, 0);
        writer.Hand(noise, 0);
        writer.Hand(noise, 250);
        // The outcome is asked for and the writer closed while the limit is still in force, so
        // that both frames meet it.
        EXPECT_FALSE(writer.Sync().done);
        sealed = writer.Close();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    // The limit and the signal's handling belong to the whole process. Both are put back so that
    // later tests in the same executable do not run under them.
    std::signal(SIGXFSZ, keptSignal);
    EXPECT_EQ(sealed.stopsAtEvent, std::optional<std::uint64_t>(250));
    const std::vector<std::uint8_t> bytes = TraceFileBytes(path);
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.size(), sealed.bytes);
    EXPECT_EQ(record::Sha256Hex(bytes), sealed.sha256);
}

}  // namespace

namespace {

// The channels of a run found beyond the legacy pair are in its trace's
// header, and only there: a run on the legacy pair alone writes the
// format's first version as it always did.
TEST(TraceChannels, TheHeaderCarriesTheChannelsFoundBeyondTheLegacyPair) {
    // A header without further channels has the legacy pair in its list already and is written in
    // the first version of the format. The added channels switch it to the version that carries
    // them, and reading it back has to give the same list and use up the bytes exactly.
    trace::TraceHeader header;
    header.programVersion = "1.30";
    header.args = {"73KV"};
    std::vector<std::uint8_t> legacy;
    trace::ByteSink legacySink(legacy);
    trace::WriteHeader(header, legacySink);
    EXPECT_EQ(legacy[trace::kMagic.size()], trace::kFormatVersion);

    header.channels.Add({ide::ChannelKind::PciNative, 0xD010, 0xD01A, true, "PCI 03:00.0 #2", "0000:03:00.0"});
    header.channels.Add({ide::ChannelKind::IsaPnp, 0x168, 0x36E, false, "PnP 01:01.00 0x168", "01:01.00 PNP0600"});
    std::vector<std::uint8_t> bytes;
    trace::ByteSink sink(bytes);
    trace::WriteHeader(header, sink);
    EXPECT_EQ(bytes[trace::kMagic.size()], trace::kChannelsFormatVersion);
    trace::ByteSource source(bytes);
    trace::TraceHeader read;
    ASSERT_EQ(trace::ReadHeader(source, read), trace::HeaderRead::Done);
    EXPECT_TRUE(source.AtEnd());
    // Two for the legacy pair and two added. The added ones therefore sit at positions 2 and 3, in
    // the order in which they were added.
    ASSERT_EQ(read.channels.Count(), 4u);
    EXPECT_EQ(read.channels[2], header.channels[2]);
    EXPECT_EQ(read.channels[3], header.channels[3]);

    // A header is input from anyone: channels no run can have found are damage.
    const std::size_t channelsStart = legacy.size();  // the header up to the channels is the same
    // Keeps the front part of the valid header, with the version that carries channels, and puts
    // other bytes in place of the list. A refusal can then be due to the channels alone.
    const auto with = [&](std::vector<std::uint8_t> channels) {
        std::vector<std::uint8_t> changed(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(channelsStart));
        changed.insert(changed.end(), channels.begin(), channels.end());
        return changed;
    };
    // The first byte of a list is the number of channels that follow. Most of the rows are well
    // formed in length and wrong in what they claim, so checking that enough bytes are there would
    // not catch them.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } damaged[] = {
        {"more channels than the list holds", with({7})},
        {"a second legacy pair", with({1, 0, 0xF0, 0x01, 0xF6, 0x03, 0, 0, 0, 0})},
        {"a kind that is none", with({1, 9, 0xF0, 0x01, 0xF6, 0x03, 0, 0, 0, 0})},
        {"a command block past the last port", with({1, 3, 0xFA, 0xFF, 0xF6, 0x03, 0, 0, 0, 0})},
        {"channels left out of a list not full", with({0, 1})},
        {"cut short", with({1, 3, 0xE8, 0x01})},
    };
    for (const auto& c : damaged) {
        // Each row is read from its start with a header of its own, so that nothing left from one
        // row can affect the next.
        trace::ByteSource damagedSource(c.bytes);
        trace::TraceHeader ignored;
        EXPECT_EQ(trace::ReadHeader(damagedSource, ignored), trace::HeaderRead::Damaged) << c.what;
    }
}

// The replay has no PCI card to discover: the channel has to come out of the trace's header, or
// the program would not find the drive at the position chosen.
TEST(TraceChannels, ARunOnAPciCardReplaysOnTheChannelsOfItsTrace) {
    test::TemporaryFolder folder("trace-channels");
    // The two legacy channels take positions 0 to 3, two drives each, so 4 is the first position
    // on the card, which is channel 2 in the list. The key at the prompt has to name that same
    // position.
    sim::Pc pc(sim::PcSetup{}
                   .Channel(sim::channel::Pci("0000:03:00.0", 1, 0xD000, 0xD008))
                   .At(4, test::OldFirmwareDrive("W29EE011P"))
                   .KeyAtPrompt('4'));
    const test::TestImage image(700);
    const std::string path = folder.Path("run.trace");
    const TracedRun recorded = RecordTraced(pc, image.Image(), path, {});
    ASSERT_EQ(recorded.run.status, 0) << recorded.notes;
    ASSERT_EQ(pc.Channel(2).UnmaskedCommands(), 0u);

    const trace::TraceContents contents = ReadTraceFile(path);
    EXPECT_EQ(contents.header.channels[2].name.View(), "PCI 03:00.0 #1");
    const TracedRun replayed = ReplayTrace(contents);
    EXPECT_EQ(replayed.run.status, 0) << replayed.notes;
    EXPECT_EQ(replayed.screen, recorded.screen);
    EXPECT_TRUE(SameAccesses(replayed.accesses, recorded.accesses));

    // A departure is placed in the dialogue on the card's task file too.
    const test::TestImage otherImage(700, 2);
    const app::FirmwareImage other = otherImage.Image();
    // The position in the notes is worked out from the port accesses, so it depends on knowing
    // that the card's ports belong to a channel. With the legacy ports alone, the departure could
    // not be placed in chunk 0.
    const TracedRun departed = ReplayTrace(contents, &other);
    EXPECT_EQ(departed.run.status, trace::kExitDeparted);
    EXPECT_NE(departed.notes.find("chunk 0 at 0x0000"), std::string::npos) << departed.notes;
}

}  // namespace
