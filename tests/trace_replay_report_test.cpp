// What a replay tells besides the screen: the text of its port accesses,
// as long as the trace's own groups make it, the bound on the events a
// trace may stand for, and a replay that the user stops.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "sim/screen_model.h"
#include "sim/sim_heap.h"
#include "sim/sim_process.h"
#include "support/flash_mode_test.h"
#include "support/temporary_folder.h"
#include "flash/chunk_programming.h"
#include "trace/dialogue_phase.h"
#include "trace/event_bytes.h"
#include "trace/replayer.h"
#include "trace/text_trace.h"

namespace {

trace::Event PortEvent(trace::Tag tag, std::uint16_t port, std::uint16_t value, std::uint64_t group = 0,
                       std::uint64_t round = 0) {
    trace::Event event;
    event.tag = tag;
    event.port = port;
    event.value = value;
    event.group = group;
    event.round = round;
    return event;
}

// The text's lines after its heading.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(TextTrace, EachGroupOfTheTraceIsOneLineWithItsCountHoweverManyRoundsItStandsFor) {
    using trace::Tag;
    // A status poll of five accesses: the address phase, a strobe and the read.
    const std::vector<trace::Event> round = {
        PortEvent(Tag::Out8, 0x172, 0x95), PortEvent(Tag::Out8, 0x175, 0x00), PortEvent(Tag::Out8, 0x174, 0x00),
        PortEvent(Tag::In8, 0x177, 0x70), PortEvent(Tag::In8, 0x173, 0x40)};
    std::ostringstream out;
    trace::TextTrace text(out);
    for (const trace::Event& event : round) text.Access(event, 2'000);
    text.Phase("erase");
    constexpr std::uint64_t kRounds = 1'000'000;
    for (std::uint64_t r = 1; r <= kRounds; ++r) {
        for (trace::Event event : round) {
            event.group = 1;
            event.round = r;
            text.Access(event, 3'000);
            // A phase within a group's rounds was marked where the trace holds them.
            text.Phase("erase");
        }
    }
    // A poll of one access, and a group cut short inside its second round.
    text.Access(PortEvent(Tag::In8, 0x177, 0x50), 4'000);
    text.Access(PortEvent(Tag::In8, 0x177, 0x50, 2, 1), 4'000);
    text.Access(PortEvent(Tag::In8, 0x177, 0x50, 2, 2), 4'000);
    text.Access(PortEvent(Tag::Out8, 0x172, 0x08), 5'500);
    text.Access(PortEvent(Tag::Out16, 0x170, 0xBEEF), 5'500);
    text.Access(PortEvent(Tag::Out8, 0x172, 0x08, 3, 1), 5'500);
    text.Access(PortEvent(Tag::Out16, 0x170, 0xBEEF, 3, 1), 5'500);
    text.Access(PortEvent(Tag::Out8, 0x172, 0x08, 3, 2), 5'500);
    text.Flush();

    EXPECT_EQ(out.str().rfind("# simulated time (us), access, port, value (hex); xN: the same N times in a row", 0), 0u);
    const std::vector<std::string> expected = {
        "2.000 out8  172 95", "2.000 out8  175 00", "2.000 out8  174 00", "2.000 in8   177 70",
        "2.000 in8   173 40", "# erase",            "x1000001: the 5 accesses above",
        "4.000 in8   177 50 x3",
        "5.500 out8  172 08", "5.500 out16 170 BEEF", "x2: the 2 accesses above",
        // The round begun and not ended, as it came.
        "5.500 out8  172 08"};
    EXPECT_EQ(TextLines(out.str()), expected);
}

TEST(TraceEvents, ATraceThatStandsForMoreEventsThanTheLongestRunWithRoomToSpareIsRefused) {
    trace::TraceContents contents;
    trace::ByteSink sink(contents.contents);
    trace::WriteHeader(trace::TraceHeader{}, sink);
    contents.eventsStart = contents.contents.size();
    sink.Byte(static_cast<std::uint8_t>(trace::Tag::In8));
    sink.Word(0x1F7);
    sink.Byte(0x50);
    const std::size_t groupAt = contents.contents.size();
    const struct {
        const char* what;
        std::uint64_t rounds;
        const char* error;
    } cases[] = {
        {"a poll of the bound's events", trace::kMaxEvents - 1, ""},
        {"one event more", trace::kMaxEvents, "it holds more events than any run"},
        // Within the old bound of 2^32: a replay of 2 min 40 s.
        {"2^31 events", std::uint64_t{1} << 31, "it holds more events than any run"},
    };
    for (const auto& c : cases) {
        contents.contents.resize(groupAt);
        sink.Byte(static_cast<std::uint8_t>(trace::Tag::Group));
        sink.Number(1);
        sink.Number(c.rounds);
        EXPECT_EQ(trace::CheckEvents(contents), c.error) << c.what;
    }
}

// The ports of a drive in flash mode, every access shown to the phase.
class PhaseWatch final : public platform::PortIo {
public:
    explicit PhaseWatch(platform::PortIo& inner) : inner_(inner) {}
    std::uint8_t In8(std::uint16_t port) override {
        const std::uint8_t value = inner_.In8(port);
        phase.Read(port, value, ++accesses_);
        return value;
    }
    std::uint16_t In16(std::uint16_t port) override { return inner_.In16(port); }
    void Out8(std::uint16_t port, std::uint8_t value) override {
        ++accesses_;
        if (phase.Written(port, value)) ++begun;
        inner_.Out8(port, value);
    }
    void Out16(std::uint16_t port, std::uint16_t value) override { inner_.Out16(port, value); }

    const ide::ChannelList channels;  // the legacy pair
    trace::DialoguePhase phase{channels};
    int begun = 0;

private:
    platform::PortIo& inner_;
    std::uint64_t accesses_ = 0;
};

using DialogueEnding = test::FlashModeTest;

TEST_F(DialogueEnding, AVerifyThatFailsTellsTheByteWrittenAndReadBackWhereAChunkHoldsTheCommandAddress) {
    PhaseWatch watch(pc.platform.ports);
    flash::FlashAccess access(watch, pc.machine, 0x1F0, 0x80);
    ASSERT_TRUE(access.EnterFlashMode());
    // A chip that takes a program command for each byte: the commands'
    // cycles at 0x5555 fall inside this chunk, and are no bytes of it.
    const flash::FlashChipEntry& chip = flash::FlashChipTable[4];
    ASSERT_EQ(chip.mode, flash::kModeEraseThenByte);
    std::array<std::uint8_t, flash::kChunkBytes> source{};
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(0x30 + i);
    std::uint16_t sum = 0;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(flash::ProgramChunk(access, chip, chip.mode, source, 0x5500, sum));
        EXPECT_EQ(watch.phase.DescribeAttempt(), "chunk 170 at 0x5500, attempt " + std::to_string(attempt));
    }
    // identification, then two attempts at the chunk
    EXPECT_EQ(watch.begun, 3);
    // Read back right up to the byte at 0x5555, which reads 0x00.
    channel.dataBytes.assign(source.begin(), source.begin() + 0x55);
    channel.dataBytes.push_back(0x00);
    EXPECT_FALSE(flash::VerifyChunk(access, source, 0x5500));
    access.LeaveFlashMode();
    EXPECT_EQ(watch.phase.Path(), "probe, identification, chunk 170, after the flash mode");
    EXPECT_EQ(watch.phase.Ending(),
              "it ended in chunk 170 at 0x5500, attempt 2: the last byte written was 0xAF at 0x557F; the last "
              "byte read back was 0x00 at 0x5555, where 0x85 was written.");

}

// A trace of one status read and the run's end with status 0.
trace::TraceContents OneReadTrace() {
    trace::TraceContents contents;
    trace::ByteSink sink(contents.contents);
    sink.Byte(static_cast<std::uint8_t>(trace::Tag::In8));
    sink.Word(0x1F7);
    sink.Byte(0x50);
    sink.Byte(static_cast<std::uint8_t>(trace::Tag::End));
    sink.Signed(0);
    return contents;
}

TEST(TraceReplay, WhatAReplayTellsAtItsEndStartsOnALineOfItsOwn) {
    const trace::TraceContents contents = OneReadTrace();
    const struct {
        const char* what;
        bool departs;
        const char* note;
    } cases[] = {
        {"a departure", true,
         "\n73KV: the run departs from the trace at event 1 (port access 1, probe): the\n"
         "trace holds in8 0x1F7 (read 0x50); the program did out8 0x1F7 = 0xA0.\n"},
        {"the trace's end", false,
         "\n73KV: the replay matched its trace: every one of its 2 events, and its 0 timer\n"
         "ticks where they came, to the run's end with status 0.\n73KV: the phases: probe.\n"
         "73KV: it ended in the probe.\n"},
    };
    for (const auto& c : cases) {
        sim::SimProcess process;
        sim::ScreenModel screen;
        sim::SimHeap heap;
        trace::Replayer replayer(contents, process, screen, heap);
        // The screen ends mid-line, as at a prompt.
        screen.Write("Please Choice (0-3) :");
        try {
            if (c.departs) {
                replayer.Replaying().ports.Out8(0x1F7, 0xA0);
            } else {
                replayer.Replaying().ports.In8(0x1F7);
                replayer.Finish(0);
            }
        } catch (const sim::ProcessExit& exit) {
            EXPECT_TRUE(c.departs) << c.what;
            EXPECT_EQ(exit.status, trace::kExitDeparted);
        }
        EXPECT_EQ(process.ClosingNotes(), c.note) << c.what;
    }
}

// The simulated PC's 73KV replaying the never-ending erase, its screen on
// a pipe, its standard error in a file; signal is sent once the erase is on
// the screen. The wait status, and what standard error holds.
std::pair<int, std::string> ReplayStoppedBy(const test::TemporaryFolder& folder, int signal) {
    int out[2];
    if (::pipe(out) != 0) return {-1, ""};
    const std::string errPath = folder.Path("stderr");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(out[0]);
        const char* argv[] = {SIM_73KV, "--sim-replay", TRACES_DIR "/erase-never-ends.trace", nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string screen;
    bool sent = false;
    // Bounded: a replay that never shows the erase fails the test in 60 s.
    for (int idleMs = 0; idleMs < 60'000;) {
        pollfd readable{out[0], POLLIN, 0};
        if (::poll(&readable, 1, 20) != 1) {
            idleMs += 20;
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        screen.append(chunk, static_cast<std::size_t>(got));
        if (!sent && screen.find("Erasing") != std::string::npos) {
            ::kill(pid, signal);
            sent = true;
        }
    }
    ::close(out[0]);
    if (!sent) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string errors = folder.Contents("stderr");
    std::replace(errors.begin(), errors.end(), '\n', ' ');
    return {status, errors};
}

TEST(SimReplayExecutable, CtrlCOrATerminationRequestStopsAReplayWithItsOwnStatusAndWhereItStood) {
    for (const int signal : {SIGINT, SIGTERM}) {
        test::TemporaryFolder folder("trace-stop");
        const auto [status, errors] = ReplayStoppedBy(folder, signal);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << ": wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), trace::kExitReplayStopped) << "signal " << signal << ": " << errors;
        EXPECT_NE(errors.find("73KV: the replay was stopped at event "), std::string::npos) << errors;
        EXPECT_NE(errors.find(", erase), before the run's end."), std::string::npos) << errors;
        EXPECT_EQ(errors.find("the replay matched"), std::string::npos) << errors;
    }
}

}  // namespace
