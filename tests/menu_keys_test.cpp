// The stick menu's pure parts: keys from the terminal's bytes, the FAT boot
// sector, the runs' names and what each status says of the drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stick/menu/boot_sector.h"
#include "stick/menu/key_decoder.h"
#include "stick/menu/run_names.h"
#include "stick/menu/run_outcome.h"
#include "tests/support/menu_world.h"

namespace menu_keys {

constexpr int kKeyEnter = menu::kKeyEnter;
constexpr int kKeyEsc = menu::kKeyEsc;
constexpr int kKeyOther = menu::kKeyOther;

struct KeysCase {
    const char* name;
    std::string bytes;
    std::uint32_t gapMs;  // between two bytes
    std::vector<int> keys;
};

// The keys bytes give, each gap after the byte before, and a long wait after.
std::vector<int> Decode(const std::string& bytes, std::uint32_t gapMs) {
    // Runs the decoder on a made-up clock, so gaps of more than a second cost the test no time.
    // The gap also passes before the first byte, when no key has begun.
    menu::KeyDecoder decoder;
    std::vector<int> keys;
    std::uint64_t nowUs = 0;
    const auto take = [&] {
        while (const std::optional<int> key = decoder.Take()) keys.push_back(*key);
    };
    for (char byte : bytes) {
        // Time goes by in steps, as the menu's waits end at the decoder's deadlines.
        const std::uint64_t untilUs = nowUs + std::uint64_t{gapMs} * 1000;
        // One expiry may set another deadline, hence the loop. It ends only if Expire at a
        // deadline clears it or moves it on.
        while (decoder.DeadlineUs() && *decoder.DeadlineUs() <= untilUs) {
            decoder.Expire(*decoder.DeadlineUs());
            take();
        }
        nowUs = untilUs;
        // char may be signed, so the byte is made unsigned before the decoder sees it.
        decoder.Feed(static_cast<std::uint8_t>(byte), nowUs);
        take();
    }
    // Ends whatever is still open, such as a lone ESC or a sequence cut short, which no later byte
    // would settle.
    decoder.Expire(nowUs + 10'000'000);
    take();
    return keys;
}

// B and P reboot and power off in the menu, so the tail of a slow sequence must not come out as a
// letter: at 150 ms the ESC of "\x1b[B" has expired as kKeyEsc, and "[B" still gives a single
// kKeyOther. Only a B without the bracket, a second and a half later, is the letter. Literals such
// as "\x1b" "B" are in two pieces because \x takes in every hex digit that follows it, and B is
// one.
const std::vector<KeysCase> kKeysCases = {
    {"Down", "\x1b[B", 1, {kKeyOther}},
    {"Down, its bytes 150 ms apart", "\x1b[B", 150, {kKeyEsc, kKeyOther}},
    {"Down, its bytes 900 ms apart", "\x1b[B", 900, {kKeyEsc, kKeyOther}},
    {"Pause", "\x1b[P", 1, {kKeyOther}},
    {"Pause, slowly", "\x1b[P", 300, {kKeyEsc, kKeyOther}},
    {"F2 of the console", "\x1b[[B", 1, {kKeyOther}},
    {"F2 of the console, slowly", "\x1b[[B", 400, {kKeyEsc, kKeyOther}},
    {"F2 of xterm", "\x1bOQ", 1, {kKeyOther}},
    {"keypad 2 with Num Lock off, slowly", "\x1bOr", 200, {kKeyEsc, kKeyOther}},
    {"Page Down", "\x1b[6~", 1, {kKeyOther}},
    {"shifted F5", "\x1b[15;2~", 1, {kKeyOther}},
    {"Alt-B", "\x1b" "b", 1, {kKeyOther}},
    {"a sequence cut short", "\x1b[1;", 1, {kKeyOther}},
    {"a sequence's start alone", "\x1b[", 1, {kKeyOther}},
    // A byte lost on the way: the next key's ESC ends the sequence and begins its own.
    {"Up without its final byte, then Down", "\x1b[\x1b[B", 1, {kKeyOther, kKeyOther}},
    {"F2 of xterm without its final byte, then Down", "\x1bO\x1b[B", 1, {kKeyOther, kKeyOther}},
    {"F2 of the console without its final byte, then Esc", "\x1b[[\x1b", 1, {kKeyOther, kKeyEsc}},
    {"Esc", "\x1b", 1, {kKeyEsc}},
    {"Esc twice", "\x1b\x1b", 1, {kKeyEsc, kKeyEsc}},
    {"Esc, then B a second and a half later", "\x1b" "B", 1500, {kKeyEsc, 'B'}},
    {"letters in either case", "pB", 1, {'P', 'B'}},
    {"Enter as CR or LF", "\r\n", 1, {kKeyEnter, kKeyEnter}},
    {"a control byte", "\x01", 1, {kKeyOther}},
};

TEST(MenuKeys, EachSequenceIsOneKeyThatDoesNothingWhateverItsPace) {
    for (const KeysCase& c : kKeysCases) EXPECT_EQ(Decode(c.bytes, c.gapMs), c.keys) << c.name;
}

TEST(MenuBootSector, ReadsTheVolumeOfFat16AndFat32) {
    struct Case {
        bool fat32;
        bool dirty;
        std::string label;
        std::string shown;
    };
    // A space inside a label is shown as '?', while an empty label stays empty. The dirty mark is
    // tried in both FAT types.
    for (const Case& c : {Case{false, false, "73KV-STICK", "73KV-STICK"}, Case{true, true, "MY STICK", "MY?STICK"},
                          Case{false, true, "", ""}}) {
        const std::optional<menu::FatVolume> volume =
            menu::ReadBootSector(menutest::BootSector(c.label, 0x1A2B3C4D, c.dirty, c.fat32));
        ASSERT_TRUE(volume) << c.label;
        EXPECT_EQ(volume->serial, "1A2B-3C4D");
        EXPECT_EQ(volume->label, c.shown);
        EXPECT_EQ(volume->dirty, c.dirty);
    }
}

TEST(MenuBootSector, RefusesWhatIsNoFatBootSector) {
    std::vector<std::uint8_t> sector = menutest::BootSector("73KV-STICK", 1);
    // One byte short of a sector: refused for its length, though its content is good.
    EXPECT_FALSE(menu::ReadBootSector(std::span(sector).first(511)));
    sector[36 + 2] = 0x28;  // no extended fields
    EXPECT_FALSE(menu::ReadBootSector(sector));
    // Built anew, so that the next refusal has a single cause.
    sector = menutest::BootSector("73KV-STICK", 1);
    // The last byte of the signature 55 AA that ends a boot sector.
    sector[511] = 0;
    EXPECT_FALSE(menu::ReadBootSector(sector));
    // Unprintable bytes of a label are shown as '?'.
    sector = menutest::BootSector("73KV\x01\xff", 1);
    EXPECT_EQ(menu::ReadBootSector(sector)->label, "73KV??");
}

TEST(MenuRunNames, StartToTheSecondAndTheSerialNeverTwice) {
    // Stands for the files on the stick. Each stem is recorded as it is made, so the second call
    // for the same second finds the plain name taken and gets -2, and the third finds both taken
    // and gets -3.
    std::set<std::string> taken;
    const auto stem = [&] {
        std::string made = menu::RunStem(menutest::kStartSeconds, "73C0-FFEE",
                                         [&](const std::string& s) { return taken.contains(s); });
        taken.insert(made);
        return made;
    };
    EXPECT_EQ(stem(), "20260131-142503-73C0FFEE");
    EXPECT_EQ(stem(), "20260131-142503-73C0FFEE-2");
    EXPECT_EQ(stem(), "20260131-142503-73C0FFEE-3");
    EXPECT_EQ(menu::StartText(menutest::kStartSeconds), "2026-01-31 14:25:03 UTC");
    // 11016 whole days after 1970 began: the leap day of a century year, which a rule that skips
    // every hundredth year would miss.
    EXPECT_EQ(menu::StartText(951782400), "2000-02-29 00:00:00 UTC");
}

TEST(MenuRunNames, RunFilesListOldestFirstWhoeverNamedThem) {
    std::vector<std::string> names = {"20260101-090000-1.TRC", "20251201-100000-10.TRC", "20251201-100000-73C0FFEE.TRC",
                                      "20251201-100000-9.TRC", "20251201-100000-73C0FFEE-2.TRC"};
    // The start time decides first. Within the same second, numbers compare by value, so 9 comes
    // before 10, and the names with a serial follow them. Sorted as plain text, 10 would come
    // before 9 and "73C0FFEE-2.TRC" before "73C0FFEE.TRC", since '-' is less than '.'.
    std::sort(names.begin(), names.end(), menu::EarlierRun);
    EXPECT_EQ(names, (std::vector<std::string>{"20251201-100000-9.TRC", "20251201-100000-10.TRC",
                                               "20251201-100000-73C0FFEE.TRC", "20251201-100000-73C0FFEE-2.TRC",
                                               "20260101-090000-1.TRC"}));
    EXPECT_TRUE(menu::IsRunFile("20251201-100000-9.TRC", ".TRC"));
    // The right ending is not enough: the name must also have the form of a run's.
    EXPECT_FALSE(menu::IsRunFile("NOTES.TRC", ".TRC"));
    EXPECT_FALSE(menu::IsRunFile("20251201-100000-9.BIN", ".TRC"));
}

// Every status a flash can end with: only those after the erase began, a
// signal and an unknown status may have changed the drive.
TEST(MenuOutcome, OnlyAFlashPastItsEraseMayHaveChangedTheDrive) {
    const std::set<int> changed = {245, 246, 247, 255};
    for (int status = 0; status < 256; ++status) {
        // Leaves 6 to 63 and 65 to 239 as unknown, among them 128 plus a signal's number. So 137
        // counts as changed, while 243 is known, not in the set, and counts as unchanged.
        const bool known = status <= 5 || status == 64 || status >= 240;
        const bool expected = changed.contains(status) || !known;
        EXPECT_EQ(menu::MayHaveChanged(menu::Task::Flash, status), expected) << status;
        // Reading and verifying write nothing to the drive, so even 246 or a signal leaves it
        // unchanged.
        EXPECT_FALSE(menu::MayHaveChanged(menu::Task::Read, status)) << status;
        EXPECT_FALSE(menu::MayHaveChanged(menu::Task::Verify, status)) << status;
    }
}

// The task matters as much as the status: 246 warns after a flash, but after a read it says that
// the drive is as it was. A status of 128 plus a signal is put into words: 137 is 9, KILL; 139 is
// 11, SEGV; 143 is 15, TERM.
TEST(MenuOutcome, WordsForEachKindOfEnd) {
    struct Case {
        menu::Task task;
        int status;
        const char* words;
    };
    for (const Case& c : {
             Case{menu::Task::Flash, 243, "FAIL (status 243) before the drive was changed: it is as it was."},
             Case{menu::Task::Flash, 254, "FAIL (status 254) before the drive was changed: it is as it was."},
             Case{menu::Task::Flash, 246, "FAIL (status 246): read the note above; do not switch the PC off yet."},
             Case{menu::Task::Flash, 137, "73KV was killed (signal KILL).\nThe drive may be only partly written"},
             Case{menu::Task::Flash, 139, "73KV crashed (signal SEGV)."},
             Case{menu::Task::Verify, 143, "73KV was killed (signal TERM).\nNothing was written to the drive"},
             Case{menu::Task::Read, 246, "FAIL (status 246): nothing was written to the drive: it is as it was."},
             Case{menu::Task::Verify, 245, "the drive's firmware differs from the firmware file (status 245)."},
             Case{menu::Task::Read, 0, "PASS: the drive's firmware is saved in B.BIN."},
             Case{menu::Task::Flash, 3, "kernel locked down under Secure Boot does"},
         }) {
        // The words are searched without undoing line breaks, so a "\n" in the table is part of
        // what is expected.
        EXPECT_NE(menu::OutcomeText(c.task, c.status, "B.BIN").find(c.words), std::string::npos) << c.status;
    }
}

}  // namespace menu_keys
