// The service record of a run (--log): what the start and end records say,
// when each is written, and what a log that cannot be written does to a run.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "record/record_json.h"
#include "record/record_text.h"
#include "record/sha256.h"
#include "platform/keyboard.h"
#include "support/old_firmware_drive.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

using Json = nlohmann::json;

// The one name serves as the argument of --log, as the key under which the simulated log is read
// back, and as the key in pc.files.files when a test puts a file in the log's place before or
// during a run. These must stay equal, or the tests would look at a file the run never used.
constexpr const char* kLog = "service.log";

// Gives the log's lines as parsed JSON, in the order written. A line that is not JSON makes
// Json::parse throw, which fails the test. A log without text gives an empty vector and passes the
// check at the end, as both sides are 0.
std::vector<Json> Records(const sim::Pc& pc) {
    std::vector<Json> records;
    const std::string text = pc.log.Text(kLog);
    std::size_t from = 0;
    // from is always the start of the next unread line. For "a\nb\n" it goes 0, 2, 4 and ends
    // equal to the size. For "a\nb" it stays at 2 with a size of 3, so the tail is left out of the
    // result and reported below.
    for (std::size_t newline; (newline = text.find('\n', from)) != std::string::npos; from = newline + 1) {
        records.push_back(Json::parse(text.substr(from, newline - from)));
    }
    EXPECT_EQ(from, text.size()) << "a record without its newline";
    return records;
}

std::string Sha256Of(const std::vector<std::uint8_t>& bytes) { return record::Sha256Hex(bytes); }

// One simulated PC with the image it is to be flashed with. The order of the members matters:
// sizeText is made from bytes, so bytes must be declared before it.
struct LoggedRun {
    sim::Pc pc;
    std::vector<std::uint8_t> bytes = tools::SampleImage();
    std::string sizeText = std::to_string(bytes.size());
    test::ProgramRun last{};

    // The trace of port accesses is off unless a test needs it. A test that looks at Accesses()
    // must switch it on before Run, or the list would be empty whatever the run did.
    explicit LoggedRun(const sim::PcSetup& setup) : pc(setup) { pc.trace.SetRecording(false); }
    explicit LoggedRun(sim::DeviceSpec drive)
        : LoggedRun(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, drive)) {}

    // Puts the program's name and the log option in front of a test's own words: {"--verify"}
    // becomes 73KV --log service.log --verify. An override changes only the text that states the
    // image's size, while the image's bytes stay the same.
    test::ProgramRun Run(std::vector<std::string> words, const char* sizeTextOverride = nullptr) {
        words.insert(words.begin(), {"73KV", "--log", kLog});
        last = test::RunProgramOn(pc, app::FirmwareImage{sizeTextOverride ? sizeTextOverride : sizeText.c_str(), bytes},
                                  words);
        return last;
    }
};

TEST(ServiceRecord, APassingRunWritesAStartAndAnEndRecordWithTheDigestsOfImageAndBackup) {
    LoggedRun run(test::OldFirmwareDrive("AT49F001NT"));
    ASSERT_EQ(run.Run({"--backup", "old.bin", "--stick", "1A2B-3C4D"}).status, 0) << run.pc.screen.Transcript();
    const std::vector<Json> records = Records(run.pc);
    ASSERT_EQ(records.size(), 2u);
    const Json& start = records[0];
    const Json& end = records[1];

    EXPECT_EQ(start["format"], 2);
    EXPECT_EQ(start["record"], "start");
    EXPECT_EQ(end["record"], "end");
    // The shared run value is what ties an end record to its start record in a log that holds
    // several runs.
    EXPECT_EQ(start["run"], end["run"]);
    EXPECT_EQ(start["time"], "2026-01-02T03:04:05Z");
    EXPECT_EQ(start["program"]["version"], "1.30");
    // The options are the words after the program's name, in the order given, so the --log pair
    // that Run inserts comes first.
    EXPECT_EQ(start["options"], Json({"--log", kLog, "--backup", "old.bin", "--stick", "1A2B-3C4D"}));
    EXPECT_EQ(start["pc"]["simulated"], true);
    EXPECT_EQ(start["pc"]["vendor"], "simulated");

    // The backup's digest is checked against the bytes the run left in the simulated file store,
    // not against the old firmware the test set up. at() throws if no backup was made.
    const std::vector<std::uint8_t>& backup = run.pc.files.files.at("old.bin");
    // The start record must already hold all of these, the backup's digest too. So the backup has
    // to be complete before the start record is written.
    for (const Json& record : records) {
        EXPECT_EQ(record["stick"], "1A2B-3C4D");
        // The model is the 8 characters of the vendor and the 16 of the product run together. The
        // two spaces at its end are part of the 24 and are not trimmed.
        EXPECT_EQ(record["drive"], Json({{"position", 2}, {"model", "ATAPI-CDROM-DRIVE-73KV  "}, {"version", "73KV"}}));
        EXPECT_EQ(
            record["chip"],
            Json({{"maker", "0x1F"}, {"device", "0x04"}, {"name", "ATMEL(AT49F001NT)"}, {"mode", "erase-then-byte"}}));
        EXPECT_EQ(record["image"]["source"], "embedded");
        EXPECT_EQ(record["image"]["bytes"], run.bytes.size());
        EXPECT_EQ(record["image"]["sha256"], Sha256Of(run.bytes));
        EXPECT_EQ(record["backup"], Json({{"path", "old.bin"}, {"bytes", 65536}, {"sha256", Sha256Of(backup)}}));
    }
    // The checksum the screen shows.
    const std::string checksum = end["image"]["checksum"];
    // The expected value is taken from the record and looked for on the screen, so this ties the
    // two together without fixing the checksum of the sample image.
    EXPECT_NE(run.pc.screen.Transcript().find("Firmware check sum : " + checksum), std::string::npos);

    // The list has an entry for each position, empty ones too, so its index is the position: entry
    // 2 is the drive that the records name with position 2.
    ASSERT_EQ(end["positions"].size(), 4u);
    EXPECT_EQ(end["positions"][2]["kind"], "cd-rom");
    EXPECT_EQ(end["positions"][2]["label"], "IDE #2 Master");
    EXPECT_EQ(end["positions"][1]["kind"], "none");
    EXPECT_EQ(end["outcome"], Json({{"code", nullptr}, {"message", "PASS"}, {"status", 0}}));
    EXPECT_EQ(end["retries"], Json::array());
    // null means that no verify was asked for. A verify that matches gives an object instead.
    EXPECT_EQ(end["verify"], nullptr);
    EXPECT_GT(end["elapsed_s"].get<double>(), 0.0);
}

TEST(ServiceRecord, TheDigestIsSha256) {
    const std::string abc = "abc";
    // The other tests compute their expected digests with the same function, so they would agree
    // even if it were wrong. This is the published test vector for "abc", which does not depend on
    // it.
    EXPECT_EQ(record::Sha256Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Every way a run ends, with whether it came as far as the start record.
TEST(ServiceRecord, EveryEndWritesOneEndRecordWithItsOutcomeAndStatus) {
    using Setup = std::function<void(LoggedRun&, std::vector<std::string>&, const char*&)>;
    const auto drive = [](sim::ChipOptions options = {}) { return test::OldFirmwareDrive("W29EE011P", options); };
    // A PC with a disk at 0 and the drive at 2 leaves positions 1 and 3 empty, so pressing '1' at
    // the prompt picks a position without a device.
    const auto withKey = [&](int key) {
        return sim::PcSetup{}.At(0, sim::device::AtaDisk()).At(2, drive()).KeyAtPrompt(key);
    };
    // The last byte of the first 128-byte chunk: a weak byte here makes the write fail in chunk 0,
    // so the run is over soon. It fails six attempts in the case below. With five, as in the retry
    // test further down, the same kind of drive still passes.
    const std::uint32_t early = 127;
    const struct {
        const char* what;
        sim::PcSetup setup;
        // Changes the PC, the words or the size text just before the run. Cases that need nothing
        // but their setup leave it empty.
        Setup prepare;
        // Where there is a code, the status is 255 minus it: code 1 gives 254 and code 15 gives
        // 240. The two refusals for a wrong drive have no code, which the record shows as null,
        // and end with status 2.
        std::optional<int> code;
        int status;
        const char* message;
        // True only for the failed write, erase and verify, which come after the run has begun to
        // change the chip. Every other end leaves just the end record.
        bool started;
    } cases[] = {
        {"no flash mode",
         sim::DefaultPcSetup({}).At(2, drive().IgnoringFlashEntry()),
         {},
         1,
         254,
         "fail to initial IDE port, check the IDE port!",
         false},
        {"backup exists", sim::DefaultPcSetup({}).At(2, drive()),
         [](LoggedRun& r, auto& w, auto&) {
             // The backup's name is already taken. The run must refuse it rather than overwrite
             // the file.
             r.pc.files.files["old.bin"] = {1};
             w = {"--backup", "old.bin"};
         },
         2, 253, "fail to open output file!", false},
        {"no image file", sim::DefaultPcSetup({}).At(2, drive()),
         [](LoggedRun&, auto& w, auto&) {
             w = {"--image", "x"};
         },
         3, 252, "fail to open input file!", false},
        {"backup not written", sim::DefaultPcSetup({}).At(2, drive()),
         [](LoggedRun& r, auto& w, auto&) {
             r.pc.files.createFails = platform::FileStore::Outcome::WriteFailed;
             w = {"--backup", "old.bin"};
         },
         4, 251, "fail to write output file!", false},
        {"image unreadable", sim::DefaultPcSetup({}).At(2, drive()),
         [](LoggedRun& r, auto& w, auto&) {
             // The file has to exist, or the run would end with code 3 at opening it and never
             // reach the failing read.
             r.pc.files.files["new.bin"] = {1, 2};
             r.pc.files.readFails = platform::FileStore::Outcome::ReadFailed;
             w = {"--image", "new.bin"};
         },
         5, 250, "fail to read input file!", false},
        {"image empty", sim::DefaultPcSetup({}).At(2, drive()),
         [](LoggedRun& r, auto& w, auto&) {
             // Present but without a byte: it opens and reads well, and is refused for its format,
             // with code 6.
             r.pc.files.files["new.bin"] = {};
             w = {"--image", "new.bin"};
         },
         6, 249, "input file format mismatched!", false},
        {"read fails", sim::DefaultPcSetup({}).At(2, drive().DroppingOutAfter(300)),
         [](LoggedRun&, auto& w, auto&) {
             // The setup's drive drops out after 300, long before a whole read is done, so the
             // read itself is what fails.
             w = {"--read", "old.bin"};
         },
         7, 248, "fail to read flash!", false},
        {"write fails",
         sim::DefaultPcSetup({}).At(2, drive({.weakBytes = {{early, 6}}})),
         {},
         8,
         247,
         "fail to write flash!",
         true},
        {"erase fails",
         sim::DefaultPcSetup({}).At(
             2, test::OldFirmwareDrive("AT49F001NT", test::kEraseFailsSoon)),
         {},
         9,
         246,
         "fail to erase flash!",
         true},
        {"verify fails",
         sim::DefaultPcSetup({}).At(2, test::OldFirmwareDrive("SST39SF010", {.weakBytes = {{1, 6}}})),
         {},
         10,
         245,
         "verify flash failed!",
         true},
        {"no memory", sim::DefaultPcSetup({}).At(2, drive()),
         [](LoggedRun& r, auto&, auto&) { r.pc.heap.FailAllocation(1); }, 11, 244, "fail to allocate memory!", false},
        {"unknown chip",
         sim::DefaultPcSetup({}).At(
             2, sim::device::TargetDrive(sim::PlainFlashChip(0x12, 0x34, sim::PlainFlash::Programming::Byte))),
         {},
         12,
         243,
         "fail to identify the flash type!",
         false},
        {"no image", sim::DefaultPcSetup({}).At(2, drive()),
         [](LoggedRun&, auto&, const char*& size) { size = app::kImagePlaceholder; }, 13, 242,
         "fail to upgrade memory buffer!", false},
        {"Esc", withKey(platform::kKeyEsc), {}, 14, 241, "Abort by user!", false},
        {"empty position", withKey('1'), {}, 15, 240, "Error Selection", false},
        {"wrong model",
         sim::DefaultPcSetup({}).At(2, drive().Model("OTHER", "DRIVE")),
         {},
         std::nullopt,
         2,
         "Drive ID is wrong!",
         false},
        {"wrong version",
         sim::DefaultPcSetup({}).At(2, drive().Revision("74KV")),
         {},
         std::nullopt,
         2,
         "Drive version is wrong!",
         false},
    };
    for (const auto& c : cases) {
        LoggedRun run(c.setup);
        std::vector<std::string> words;
        // Left null, it makes Run state the image's true size. Only the "no image" case sets it.
        const char* sizeText = nullptr;
        // Calling an empty std::function throws, so the cases without a preparation are skipped
        // here.
        if (c.prepare) c.prepare(run, words, sizeText);
        EXPECT_EQ(run.Run(words, sizeText).status, c.status) << c.what << run.pc.screen.Transcript();
        const std::vector<Json> records = Records(run.pc);
        // An ASSERT, as back() on an empty vector is undefined. It leaves the whole test, so the
        // cases after a failing one do not run.
        ASSERT_EQ(records.size(), c.started ? 2u : 1u) << c.what;
        const Json& end = records.back();
        EXPECT_EQ(end["record"], "end") << c.what;
        EXPECT_EQ(end["outcome"]["code"], c.code ? Json(*c.code) : Json(nullptr)) << c.what;
        EXPECT_EQ(end["outcome"]["status"], c.status) << c.what;
        EXPECT_EQ(end["outcome"]["message"], c.message) << c.what;
        // With a single record this is the same one as end above, so a run that did not start must
        // not have left a start record alone.
        EXPECT_EQ(records[0]["record"], c.started ? "start" : "end") << c.what;
        // What the run said after it is in its record.
        EXPECT_EQ(end["notes"], run.pc.process.ClosingNotes()) << c.what;
    }
}

TEST(ServiceRecord, ChunkAttemptsBeyondTheFirstAndTheComparisonOfVerifyAreRecorded) {
    // Five failing attempts and a sixth that succeeds give extra_attempts 5. The address is that
    // of the chunk, 0x0000, and not that of the weak byte, 0x007F.
    LoggedRun retried(test::OldFirmwareDrive("W29EE011P", {.weakBytes = {{127, 5}}}));
    ASSERT_EQ(retried.Run({}).status, 0);
    EXPECT_EQ(Records(retried.pc).back()["retries"], Json::parse(R"([{"address":"0x0000","extra_attempts":5}])"));

    LoggedRun differs(test::OldFirmwareDrive("AT49F001NT"));
    ASSERT_EQ(differs.Run({"--verify"}).status, 245);
    const Json verify = Records(differs.pc).back()["verify"];
    EXPECT_EQ(verify["matches"], false);
    EXPECT_EQ(verify["first_difference"]["address"], "0x0000");
    // Two upper-case hex digits, the high four bits first: a byte 0x4F would give "0x4F". The
    // std::string around each digit is needed, as adding a char to a literal would move the
    // pointer instead of joining text.
    EXPECT_EQ(verify["first_difference"]["found"],
              "0x" + std::string(1, "0123456789ABCDEF"[sim::OldFirmwareByte(0) >> 4]) +
                  std::string(1, "0123456789ABCDEF"[sim::OldFirmwareByte(0) & 15]));

    LoggedRun matches(test::OldFirmwareDrive("AT49F001NT"));
    // The file holds just what the chip holds, so the comparison finds no difference. It goes in
    // through --image, as the embedded sample image differs from the first byte on.
    matches.pc.files.files["old.bin"] = test::OldFirmwareWindow();
    ASSERT_EQ(matches.Run({"--verify", "--image", "old.bin"}).status, 0);
    const std::vector<Json> records = Records(matches.pc);
    ASSERT_EQ(records.size(), 1u);  // nothing on the chip changes: no start record
    EXPECT_EQ(records[0]["verify"], Json({{"matches", true}, {"first_difference", nullptr}}));
    EXPECT_EQ(records[0]["image"]["source"], "old.bin");
    EXPECT_EQ(records[0]["image"]["sha256"], Sha256Of(test::OldFirmwareWindow()));
}

TEST(ServiceRecord, ALogThatCannotBeWrittenRefusesTheRunBeforeAnyPortAccess) {
    LoggedRun run(test::OldFirmwareDrive("AT49F001NT"));
    // Without this the check for no port access below would pass for any run.
    run.pc.trace.SetRecording(true);
    run.pc.log.checkFails = "Permission denied";
    EXPECT_EQ(run.Run({}).status, 253);
    EXPECT_TRUE(run.pc.trace.Accesses().empty());
    // Not even an end record is tried once the check of the log has failed.
    EXPECT_EQ(run.pc.log.Appends(), 0);
    EXPECT_NE(run.pc.process.ClosingNotes().find("cannot write the service record to service.log: Permission denied"),
              std::string::npos);
}

// Appending records to a file of another kind would spoil it and make no log.
TEST(ServiceRecord, AFileThatIsNoLogRefusesTheRunAndALogCutShortIsStillALog) {
    // A real run supplies the records from which the cases below are cut, so they follow the
    // format as it is written now.
    LoggedRun first(test::OldFirmwareDrive("AT49F001NT"));
    ASSERT_EQ(first.Run({}).status, 0);
    const std::string records = first.pc.log.Text(kLog);
    const struct {
        const char* what;
        // A std::string with a given length, because the binary case has a zero byte as its
        // seventh and last, at which a plain C string would end.
        std::string text;
        bool log;
    } cases[] = {
        {"text", "notes of the day\nmore\n", false},
        {"text without a newline", "notes", false},
        {"binary", std::string("\x7F" "ELF\x02\x01\x00", 7), false},
        {"empty", "", true},
        {"blank lines", "\n\n", true},
        {"records, the last cut short", records + records.substr(0, 30), true},
        {"the first record cut short", records.substr(0, 30), true},
        {"part of a record, then text", records.substr(0, 30) + "\nnotes\n", false},
    };
    for (const auto& c : cases) {
        LoggedRun run(test::OldFirmwareDrive("AT49F001NT"));
        // The text is put into the PC's file store, and the checks below read it back through
        // pc.log: both must show the same file.
        run.pc.files.files[kLog] = std::vector<std::uint8_t>(c.text.begin(), c.text.end());
        run.pc.trace.SetRecording(true);
        // A verify, shorter than a write: the old firmware differs.
        const int status = run.Run({"--verify"}).status;
        if (c.log) {
            // 245 is the status of a verify that found a difference, so the run went its whole
            // way. A verify writes no start record, hence one append. What was in the file stays
            // in front of it, cut lines included.
            EXPECT_EQ(status, 245) << c.what;
            EXPECT_EQ(run.pc.log.Appends(), 1) << c.what;
            EXPECT_EQ(run.pc.log.Text(kLog).substr(0, c.text.size()), c.text) << c.what;
            continue;
        }
        // The same status as an output file that cannot be opened. The file must be byte for byte
        // as before, and the drive untouched.
        EXPECT_EQ(status, 253) << c.what;
        EXPECT_TRUE(run.pc.trace.Accesses().empty()) << c.what;
        EXPECT_EQ(run.pc.log.Text(kLog), c.text) << c.what;
        EXPECT_NE(run.pc.process.ClosingNotes().find("it is not a log"), std::string::npos) << c.what;
    }
}

TEST(ServiceRecord, AStartRecordThatCannotBeWrittenLeavesTheChipAsItWas) {
    LoggedRun run(test::OldFirmwareDrive("AT49F001NT"));
    // Counts appends from 1: the first is the start record. The end record is the second and still
    // goes through.
    run.pc.log.failAppend = 1;
    EXPECT_EQ(run.Run({}).status, 251);
    auto& chip = run.pc.ChipAs<sim::JedecFlashChip>(sim::kDefaultDrivePosition);
    EXPECT_EQ(chip.Counts().chipErases, 0u);
    EXPECT_EQ(chip.Counts().bytePrograms, 0u);
    // The run gives up after the drive has entered its flash mode, so it must still be told to
    // leave it.
    EXPECT_EQ(run.pc.Drive(sim::kDefaultDrivePosition).LeaveCommands(), 1);
    // Nothing was erased or programmed, so a warning of a half-written chip would be false.
    EXPECT_EQ(run.pc.process.ClosingNotes().find("partly written"), std::string::npos);
    // The end record still tells what happened.
    const std::vector<Json> records = Records(run.pc);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["outcome"]["code"], 4);
}

// The log was not there at the check; the backup took its name (a name FAT
// takes for the log's): no record goes into the backup, and the chip is
// not changed.
TEST(ServiceRecord, ALogMadeByTheRunIsNeverAFileThatTookItsNameMeanwhile) {
    LoggedRun run(test::OldFirmwareDrive("AT49F001NT"));
    const std::vector<std::uint8_t> backup = {'o', 'l', 'd'};
    // Runs while the backup is being created, which is after the log's name was checked and found
    // free. The hook refers to run and backup, so both must outlive the run.
    run.pc.files.whileCreating = [&] { run.pc.files.files[kLog] = backup; };
    EXPECT_EQ(run.Run({"--backup", "old.bin"}).status, 251);
    EXPECT_EQ(run.pc.files.files[kLog], backup);
    EXPECT_EQ(run.pc.ChipAs<sim::JedecFlashChip>(sim::kDefaultDrivePosition).Counts().chipErases, 0u);
    // "File exists" shows that the first append insists on making the file itself when the check
    // found none, instead of adding to whatever is there by then.
    EXPECT_NE(run.pc.process.ClosingNotes().find("cannot write the service record to service.log: File exists"),
              std::string::npos)
        << run.pc.process.ClosingNotes();
}

TEST(ServiceRecord, AnEndRecordThatCannotBeWrittenKeepsTheOutcomeAndSaysSo) {
    for (const bool failing : {false, true}) {
        LoggedRun run(test::OldFirmwareDrive(
            "AT49F001NT", failing ? test::kEraseFailsSoon : sim::ChipOptions{}));
        // The second append is the end record. Setting the failure there lets the start record
        // through, so the chip is changed as usual and just the closing record is lost.
        run.pc.log.failAppend = 2;
        // The lost record must not hide how the upgrade went: 246 still reports the failed erase,
        // and 0 still reports a pass.
        EXPECT_EQ(run.Run({}).status, failing ? 246 : 0);
        EXPECT_EQ(Records(run.pc).size(), 1u);
        EXPECT_NE(run.pc.process.ClosingNotes().find("cannot write the service record's end to service.log"),
                  std::string::npos);
    }
}

TEST(ServiceRecord, InquiryTextComesBackExactlyFromTheRecord) {
    const struct {
        std::string vendor, product, revision;
    } cases[] = {
        {"A\"B\\C\x01\x1F", "\x7F\x80\xFF\xE9 quote\"", "7\x9F\t3"},
        {"caf\xC3\xA9", "\xE2\x82\xAC and \xC3", "\xF0\x9F\x98\x80"},
        {"PLAIN", "CD-ROM", "1.0 "},
    };
    for (const auto& c : cases) {
        // The device with the odd text sits at 1 and the key picks it. The run ends at once with a
        // wrong drive, yet its end record holds the text twice: in the list of positions and as
        // the chosen drive.
        LoggedRun run(sim::PcSetup{}
                          .At(1, sim::device::Atapi(5, c.vendor, c.product, c.revision))
                          .At(2, test::OldFirmwareDrive("AT49F001NT"))
                          .KeyAtPrompt('1'));
        EXPECT_EQ(run.Run({}).status, 2);
        const Json end = Records(run.pc).back();
        const std::string model = end["positions"][1]["model"];
        const std::string shownModel = end["drive"]["model"];
        // Pads as the device does: the vendor to 8 and the whole to 24. "PLAIN" gets 3 spaces,
        // "CD-ROM" makes 14 and 10 more follow. A vendor over 8 bytes or a product over 16 would
        // make the unsigned subtraction wrap.
        std::string expected = c.vendor + std::string(8 - c.vendor.size(), ' ') + c.product;
        expected += std::string(24 - expected.size(), ' ');
        EXPECT_EQ(record::RecordBytes(model), expected) << c.vendor;
        EXPECT_EQ(record::RecordBytes(shownModel), expected) << c.vendor;
        // Not padded here, so each revision in the table must be exactly 4 bytes long. The third
        // keeps its space at the end.
        EXPECT_EQ(record::RecordBytes(end["positions"][1]["version"].get<std::string>()), c.revision) << c.vendor;
    }
}

TEST(ServiceRecord, RunsWithoutALogWriteNothing) {
    LoggedRun run(test::OldFirmwareDrive("AT49F001NT"));
    // Calls the program directly, since LoggedRun::Run would add --log.
    EXPECT_EQ(test::RunProgramOn(run.pc, app::FirmwareImage{run.sizeText.c_str(), run.bytes}, {"73KV"}).status, 0);
    EXPECT_EQ(run.pc.log.Appends(), 0);
}

}  // namespace
