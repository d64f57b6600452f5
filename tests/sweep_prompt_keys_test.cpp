// Every key the user can press at the position prompt, and what comes of
// keys pressed while the program waits for a drive; the end of standard
// input at the prompt and during the probe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/terminal_keyboard.h"
#include "sim/plain_flash.h"
#include "support/program_run.h"
#include "support/text_count.h"

namespace {

constexpr ide::IdePosition kTarget = sim::kDefaultDrivePosition;

// The target drive at IDE #2 master, a disk at IDE #1 master and slave, an
// ATAPI tape (no CD-ROM drive) at IDE #2 slave: every position answers.
sim::PcSetup EveryPositionAnswers() {
    return sim::PcSetup{}
        .At(0, sim::device::AtaDisk())
        .At(1, sim::device::AtaDisk())
        .At(kTarget, sim::device::TargetDrive())
        .At(3, sim::device::Atapi(1, "TAPE", "DRIVE", "1.00"));
}

struct KeyOutcome {
    int status;
    int prompts;  // how often the prompt was written
};

struct KeyRun {
    test::ProgramRun run;
    std::string transcript;
    std::vector<std::uint8_t> commandsToTarget;
};

KeyRun RunWithKeys(sim::Pc& pc) {
    pc.trace.SetRecording(false);
    const test::TestImage image(128);
    KeyRun ran{test::RunProgramOn(pc, image.Image(), {"73KV"}), pc.screen.Transcript(), pc.CommandsTo(kTarget)};
    return ran;
}

bool SentFlashEntry(const KeyRun& ran) {
    return std::find(ran.commandsToTarget.begin(), ran.commandsToTarget.end(), sim::TargetDrive::kEnterFlashMode) !=
           ran.commandsToTarget.end();
}

// What one key at the prompt does, followed by Esc at the next prompt.
KeyOutcome ExpectedFor(int key) {
    if (key == '0' || key == '1' || key == '3') return {240, 1};  // no CD-ROM drive there
    if (key == '2') return {0, 1};
    if (key == platform::kKeyEsc) return {241, 1};
    return {241, 2};  // the prompt again; the Esc after it aborts
}

// The 256 key bytes in four quarters, so that they run side by side.
class PromptKeys : public ::testing::TestWithParam<int> {};

TEST_P(PromptKeys, EveryKeyByteEitherChoosesAbortsOrRepeatsThePrompt) {
    for (int key = GetParam(); key < GetParam() + 64; ++key) {
        sim::Pc pc(EveryPositionAnswers().KeyAtPrompt(key).KeyAtPrompt(platform::kKeyEsc));
        const KeyRun ran = RunWithKeys(pc);
        const KeyOutcome expected = ExpectedFor(key);
        EXPECT_EQ(ran.run.status, expected.status) << "key " << key;
        EXPECT_EQ(test::CountOf(ran.transcript, std::string(sim::kPositionPrompt)), expected.prompts) << "key " << key;
        EXPECT_EQ(SentFlashEntry(ran), key == '2') << "key " << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, PromptKeys, ::testing::Values(0, 64, 128, 192),
                         [](const auto& info) { return "from_" + std::to_string(info.param); });

// Bytes as a terminal sends them for one key, then Esc or a digit, read by
// the host keyboard from a pipe.
struct TypedCase {
    const char* name;
    std::string typed;
    KeyOutcome outcome;
};
void PrintTo(const TypedCase& c, std::ostream* out) {
    *out << c.name;
}

// The user types only once the prompt is on the screen: keys typed earlier
// would be read and dropped by the waits of the probe.
class TypesAtPrompt final : public platform::Keyboard {
public:
    TypesAtPrompt(const sim::ScreenModel& screen, std::string typed) : screen_(screen), typed_(std::move(typed)) {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
        keyboard_.emplace(echo_, fds_[0]);
    }
    ~TypesAtPrompt() override {
        keyboard_.reset();
        for (int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    bool Ok() const { return fds_[0] >= 0; }

    bool KeyWaiting() override { return Typed().KeyWaiting(); }
    bool WaitForKey(std::uint32_t ms) override { return Typed().WaitForKey(ms); }
    int ReadKey() override { return Typed().ReadKey(); }
    int ReadKeyEcho() override { return Typed().ReadKeyEcho(); }

private:
    host::TerminalKeyboard& Typed() {
        if (fds_[1] >= 0 && screen_.Transcript().find(sim::kPositionPrompt) != std::string::npos) {
            [[maybe_unused]] const auto n = ::write(fds_[1], typed_.data(), typed_.size());
            ::close(fds_[1]);
            fds_[1] = -1;
        }
        return *keyboard_;
    }

    const sim::ScreenModel& screen_;
    std::string typed_;
    int fds_[2] = {-1, -1};
    sim::ScreenModel echo_;
    std::optional<host::TerminalKeyboard> keyboard_;
};

class TypedKeys : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedKeys, EscapeSequencesOfArrowAndFunctionKeysRepeatThePrompt) {
    sim::Pc pc(EveryPositionAnswers());
    TypesAtPrompt keyboard(pc.screen, GetParam().typed);
    ASSERT_TRUE(keyboard.Ok());
    platform::Platform platform{pc.trace, pc.screen, keyboard, pc.machine, pc.machine, pc.process, pc.heap, pc.files};
    pc.trace.SetRecording(false);
    const test::TestImage image(128);
    const std::vector<std::string_view> args = {"73KV"};
    timing::TickCountdown = 0;
    int status = 0;
    try {
        status = app::RunProgram(platform, image.Image(), args);
    } catch (const sim::ProcessExit& exit) {
        status = exit.status;
    }
    EXPECT_EQ(status, GetParam().outcome.status);
    EXPECT_EQ(test::CountOf(pc.screen.Transcript(), std::string(sim::kPositionPrompt)), GetParam().outcome.prompts);
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, TypedKeys,
    ::testing::Values(TypedCase{"up", "\x1b[A\x1b", {241, 2}}, TypedCase{"down", "\x1b[B\x1b", {241, 2}},
                      TypedCase{"right", "\x1b[C\x1b", {241, 2}}, TypedCase{"left", "\x1b[D\x1b", {241, 2}},
                      TypedCase{"home", "\x1b[H\x1b", {241, 2}}, TypedCase{"end_key", "\x1b[F\x1b", {241, 2}},
                      TypedCase{"application_up", "\x1bOA\x1b", {241, 2}}, TypedCase{"f1", "\x1bOP\x1b", {241, 2}},
                      TypedCase{"f4", "\x1bOS\x1b", {241, 2}}, TypedCase{"f5", "\x1b[15~\x1b", {241, 2}},
                      TypedCase{"f12", "\x1b[24~\x1b", {241, 2}},
                      TypedCase{"linux_console_f1", "\x1b[[A\x1b", {241, 2}},
                      TypedCase{"ctrl_right", "\x1b[1;5C\x1b", {241, 2}},
                      TypedCase{"insert_delete_page", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b", {241, 5}},
                      TypedCase{"arrow_then_choice", "\x1b[A2", {0, 2}},
                      TypedCase{"function_key_then_empty_position", "\x1b[17~1", {240, 2}},
                      TypedCase{"esc_alone", "\x1b", {241, 1}}, TypedCase{"end_of_input_at_prompt", "", {241, 1}},
                      TypedCase{"end_of_input_after_other_keys", "a\x1b[A", {241, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys pressed while the program waits for a busy drive: Esc or a stop
// request cuts the wait short, any other key is read and dropped. Here the
// target drive is the only one whose INQUIRY keeps it busy, and it takes
// 1.5 s to stop its disc.
struct KeyWaitCase {
    const char* name;
    std::vector<sim::ScriptedKey> keys;
    bool stopRequested;  // from the start
    KeyOutcome outcome;
    bool targetListed;  // the probe found the target drive
    bool flashEntry;    // the target drive was sent the vendor entry
};

void PrintTo(const KeyWaitCase& c, std::ostream* out) {
    *out << c.name;
}

class KeysDuringWaits : public ::testing::TestWithParam<KeyWaitCase> {};

TEST_P(KeysDuringWaits, EscAndStopRequestsEndTheWaitOtherKeysAreDropped) {
    const KeyWaitCase& c = GetParam();
    sim::PcSetup setup = EveryPositionAnswers();
    setup.At(3, sim::device::AtaDisk());
    setup.devices[kTarget] = setup.devices[kTarget].SpinDownNs(1'500'000'000);
    for (const sim::ScriptedKey& key : c.keys) setup.Key(key);
    sim::Pc pc(setup);
    if (c.stopRequested) pc.process.RequestStop();
    const KeyRun ran = RunWithKeys(pc);
    EXPECT_EQ(ran.run.status, c.outcome.status);
    EXPECT_EQ(ran.transcript.find("2 : IDE #2 Master :  ATAPI-CDROM-DRIVE") != std::string::npos, c.targetListed);
    EXPECT_EQ(SentFlashEntry(ran), c.flashEntry);
    EXPECT_EQ(test::CountOf(ran.transcript, std::string(sim::kPositionPrompt)), c.outcome.prompts);
}

const sim::ScriptedKey kChoice = sim::KeyOnText('2', std::string(sim::kPositionPrompt));
// Right after the choice's echo: during the second INQUIRY, or with a
// second one, during the disc stop.
sim::ScriptedKey AfterChoice(int key) {
    return sim::KeyOnText(key, "2");
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, KeysDuringWaits,
    ::testing::Values(
        // A key pressed at time 0 is waiting when the target's first INQUIRY polls.
        KeyWaitCase{"esc_during_probe_fails_that_inquiry", {sim::KeyAt(27, 0), kChoice}, false, {240, 1}, false, false},
        KeyWaitCase{"digit_during_probe_is_dropped", {sim::KeyAt('1', 0), kChoice}, false, {0, 1}, true, true},
        KeyWaitCase{"letter_during_probe_is_dropped", {sim::KeyAt('a', 0), kChoice}, false, {0, 1}, true, true},
        KeyWaitCase{
            "arrow_during_probe_is_dropped", {sim::KeyAt(platform::kOtherKey, 0), kChoice}, false, {0, 1}, true, true},
        KeyWaitCase{"end_of_input_during_probe", {}, false, {241, 1}, true, false},
        KeyWaitCase{"stop_request_during_probe", {kChoice}, true, {241, 1}, false, false},
        KeyWaitCase{"esc_after_the_choice_aborts", {kChoice, AfterChoice(27)}, false, {241, 1}, true, false},
        KeyWaitCase{"esc_after_a_dropped_key_aborts",
                 {kChoice, AfterChoice('x'), sim::KeyOnText(27, "")},
                 false,
                 {241, 1},
                 true,
                 false},
        KeyWaitCase{"letter_after_the_choice_is_dropped", {kChoice, AfterChoice('a')}, false, {0, 1}, true, true},
        KeyWaitCase{"digit_after_the_choice_is_dropped", {kChoice, AfterChoice('3')}, false, {0, 1}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
