// --history: the runs of a log, one line each, and the totals; lines that
// are no record and files that are no log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "record/history.h"
#include "record/record_json.h"
#include "support/old_firmware_drive.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

constexpr const char* kLogName = "shop.log";

// The log a run on a fresh simulated PC writes, minutes after the stamp's time.
std::string LogOfRun(int run, sim::DeviceSpec drive, std::vector<std::string> words, int minutes = 0,
                     int failAppend = 0) {
    sim::Pc pc(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, std::move(drive)));
    pc.trace.SetRecording(false);
    pc.stamp.NumberFrom(run);
    pc.stamp.time += minutes * 60;
    pc.log.failAppend = failAppend;
    const test::TestImage image(1024);
    words.insert(words.begin(), {"73KV", "--log", kLogName});
    test::RunProgramOn(pc, image.Image(), words);
    return pc.log.Text(kLogName);
}

// The listing of logs with these texts, named a.log, b.log, ...
record::HistoryListing History(const std::vector<std::string>& texts) {
    sim::SimFileStore files;
    std::vector<std::string> names;
    for (const std::string& text : texts) {
        names.push_back(std::string(1, static_cast<char>('a' + names.size())) + ".log");
        files.files[names.back()] = std::vector<std::uint8_t>(text.begin(), text.end());
    }
    const std::vector<std::string_view> paths(names.begin(), names.end());
    return record::ListHistory(files, paths);
}
record::HistoryListing History(const std::string& text) { return History(std::vector<std::string>{text}); }

std::vector<std::string> ListingLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0, newline; (newline = text.find('\n', from)) != std::string::npos; from = newline + 1) {
        lines.push_back(text.substr(from, newline - from));
    }
    return lines;
}

// The log as a run with --trace FILE writes it: each record names the trace.
std::string WithTrace(const std::string& log, const std::string& trace) {
    std::string traced;
    for (const std::string& line : ListingLines(log)) {
        nlohmann::json record = nlohmann::json::parse(line);
        record["trace"] = {{"path", trace}};
        traced += record.dump() + "\n";
    }
    return traced;
}

// Two sticks' logs, and runs of another PC in the second: one listing in
// time order, each run under the stick or PC it came from.
TEST(History, TheRunsOfSeveralLogsInTimeOrderUnderTheirStickOrPc) {
    const std::vector<std::string> stick = {"--stick", "AAAA-0001"};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The first run's records name a trace of it: it is marked.
    const std::string passed = WithTrace(
        LogOfRun(1, test::OldFirmwareDrive("AT49F001NT"), with({"--backup", "/srv/backups/drive-old.bin"}, stick)),
        "run.trace");
    const std::string failed = LogOfRun(2, test::OldFirmwareDrive("AT49F001NT", test::kEraseFailsSoon), {}, 10);
    // Its end record never written: the log shows a run that was cut off.
    const std::string cutOff = LogOfRun(3, test::OldFirmwareDrive("SST39SF010"), stick, 20, 2);
    const std::string refused = LogOfRun(4, test::OldFirmwareDrive("AT49F001NT").Revision("74KV"), {}, 30);
    const std::string read = LogOfRun(5, test::OldFirmwareDrive("AT49F001NT"), {"--read", "r.bin"}, 24 * 60);
    const record::HistoryListing listing =
        History({passed + "{\"format\": 2, half a line\n" + cutOff, failed + refused + read});

    EXPECT_EQ(listing.status, 0) << listing.error;
    const std::vector<std::string> lines = ListingLines(listing.text);
    ASSERT_EQ(lines.size(), 16u) << listing.text;
    const std::string sum = nlohmann::json::parse(passed.substr(0, passed.find('\n')))["image"]["checksum"];
    // Each run's start to the second: its start record's time, or a read's
    // end less its seconds.
    const std::vector<std::string> expected = {
        "Time     Task    P T Drive            Chip        Sum  Outcome",
        "2026-01-02  stick AAAA-0001",
        "03:04:05 upgrade 2 T ~DRIVE-73KV 73KV AT49F001NT  " + sum + " PASS",
        "  backup drive-old.bin  trace run.trace",
        "a.log line 3: not a record",
        "2026-01-02  simulated PC",
        "03:14:05 upgrade 2   ~DRIVE-73KV 73KV AT49F001NT  " + sum + " fail to erase flash!",
        "2026-01-02  stick AAAA-0001",
        "03:24:05 upgrade 2   ~DRIVE-73KV 73KV SST39SF010  " + sum + " cut off",
        "2026-01-02  simulated PC",
        "03:34:05 upgrade 2   ~DRIVE-73KV 74KV             " + sum + " Drive version is wr~",
        "2026-01-03  simulated PC",
        "03:04:02 read    2   ~DRIVE-73KV 73KV AT49F001NT       PASS",
        "  backup r.bin",
        "5 runs: 2 passed, 1 failed, 1 stopped before any change, 1 cut off",
        "1 line is not a record",
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
}

// A position past 9 was chosen with a letter, and is shown by it; one no
// run can have had shows as unknown.
TEST(History, ThePositionIsTheKeyThatChoseIt) {
    const auto end = [](int run, int position) {
        return "{\"format\":2,\"record\":\"end\",\"run\":\"" + std::to_string(run) +
               "\",\"time\":\"2026-01-02T03:0" + std::to_string(run) + ":00Z\",\"task\":\"upgrade\","
               "\"drive\":{\"position\":" + std::to_string(position) + ",\"model\":\"M\",\"version\":\"V\"},"
               "\"outcome\":{\"code\":null,\"status\":0,\"message\":\"PASS\"}}\n";
    };
    const record::HistoryListing listing = History(end(1, 3) + end(2, 9) + end(3, 10) + end(4, 15) + end(5, 16));
    EXPECT_EQ(listing.status, 0) << listing.error;
    const std::vector<std::string> lines = ListingLines(listing.text);
    ASSERT_GE(lines.size(), 7u) << listing.text;
    const char keys[] = {'3', '9', 'A', 'F', '-'};
    for (std::size_t i = 0; i < 5; ++i) {
        std::istringstream words(lines[2 + i]);
        std::string time, task, position;
        words >> time >> task >> position;
        EXPECT_EQ(position, std::string(1, keys[i])) << lines[2 + i];
    }
}

// The stick's names of a backup and a trace whole where they fit, each on a
// line of its own where both do not, and one too long for the line cut
// from its middle.
TEST(History, TheBackupsAndTracesNamesWholeWithinTheLine) {
    const auto end = [](const std::string& backup, const std::string& trace) {
        return "{\"format\":2,\"record\":\"end\",\"run\":\"1\",\"time\":\"2026-01-31T14:25:09Z\","
               "\"elapsed_s\":6.2,\"task\":\"read\",\"backup\":{\"path\":\"" + backup + "\"},"
               "\"trace\":{\"path\":\"" + trace + "\"},\"outcome\":{\"code\":null,\"status\":0}}\n";
    };
    const std::string stem = "20260131-142503-73C0FFEE";
    const std::string longName(90, 'x');
    const std::vector<std::string> lines = ListingLines(
        History(end("73KV/BACKUP/" + stem + ".BIN", "73KV/TRACE/" + stem + ".TRC")).text +
        History(end("73KV/BACKUP/" + stem + "-with-a-note-of-the-shop-that-made-it.BIN", "t.TRC")).text +
        History(end(longName + ".BIN", "t.TRC")).text);
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("14:25:03 read    - T                                   PASS"));
    EXPECT_TRUE(has("  backup " + stem + ".BIN  trace " + stem + ".TRC"));
    EXPECT_TRUE(has("  backup " + stem + "-with-a-note-of-the-shop-that-made-it.BIN"));
    EXPECT_TRUE(has("  trace t.TRC"));
    EXPECT_TRUE(has("  backup " + std::string(31, 'x') + "~" + std::string(34, 'x') + ".BIN"));
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
}

// What tells the runs apart: a stop before any change is no failure, and a
// record's own words are shown as printable text.
TEST(History, StopsBeforeAnyChangeAreCountedApartFromFailures) {
    const auto end = [](int run, const char* code, int status, const char* message) {
        return "{\"format\":2,\"record\":\"end\",\"run\":\"" + std::to_string(run) +
               "\",\"time\":\"2026-01-02T03:0" + std::to_string(run) + ":00Z\",\"task\":\"upgrade\","
               "\"pc\":{\"simulated\":false,\"vendor\":\"Maker\\u0007\",\"product\":\"Box\"},"
               "\"drive\":{\"position\":0,\"model\":\"M\",\"version\":\"V\"},"
               "\"outcome\":{\"code\":" + code + ",\"status\":" + std::to_string(status) +
               ",\"message\":\"" + message + "\"}}\n";
    };
    const std::string start = "{\"format\":2,\"record\":\"start\",\"run\":\"9\",\"time\":\"2026-01-02T03:09:00Z\"}\n";
    const record::HistoryListing listing =
        History(end(1, "14", 241, "Abort by user!") + end(2, "15", 240, "Error Selection") +
                end(3, "null", 2, "Drive ID is wrong!") + end(4, "null", 4, "refused") +
                end(5, "12", 243, "fail to identify the flash type!") + end(6, "7", 248, "fail to read flash!") +
                start + end(9, "14", 241, "Abort by user!") + end(8, "4", 251, "fail to write output file!"));
    EXPECT_EQ(listing.status, 0) << listing.error;
    EXPECT_NE(listing.text.find("2026-01-02  PC Maker? Box\n"), std::string::npos) << listing.text;
    // The ends the stick's menu takes as leaving the drive as it was, an
    // unknown chip and a failed read of it too; only the stop after the
    // start record is a failure.
    EXPECT_NE(listing.text.find("8 runs: 0 passed, 1 failed, 7 stopped before any change, 0 cut off\n"),
              std::string::npos)
        << listing.text;
}

// A log copied to a second stick, whole or before a run's end, and a log
// given twice: each run once, with its records from wherever they are.
TEST(History, ARunFoundInMoreThanOneLogIsListedOnceAndTheCopiesCounted) {
    const std::string passed = LogOfRun(1, test::OldFirmwareDrive("AT49F001NT"), {});
    const std::string failed = LogOfRun(2, test::OldFirmwareDrive("AT49F001NT", test::kEraseFailsSoon), {}, 10);
    const std::string passedStart = passed.substr(0, passed.find('\n') + 1);
    const record::HistoryListing listing = History({passed + failed, passedStart, failed, passed});
    EXPECT_EQ(listing.status, 0) << listing.error;
    const std::vector<std::string> lines = ListingLines(listing.text);
    ASSERT_EQ(lines.size(), 6u) << listing.text;
    EXPECT_NE(lines[2].find("PASS"), std::string::npos) << listing.text;
    EXPECT_NE(lines[3].find("fail to erase flash!"), std::string::npos) << listing.text;
    EXPECT_EQ(lines[4], "2 runs: 1 passed, 1 failed, 0 stopped before any change, 0 cut off");
    EXPECT_EQ(lines[5], "2 runs were found more than once (5 copies in all): each is listed once");
}

TEST(History, FilesThatAreNoLogAreRefusedWithAStatusOfTheirOwn) {
    const struct {
        const char* what;
        std::string text;
        int status;
    } cases[] = {
        {"text", "hello\nworld\n", record::kExitNotALog},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\x00\x00",
                     8),
         record::kExitNotALog},
        {"JSON of another kind", "{\"format\": 3, \"record\": \"start\", \"run\": \"x\"}\n", record::kExitNotALog},
        {"empty", "", 0},
        {"the first record cut short", "{\"format\":2,\"record\":\"st", 0},
        {"a record of a kind not listed", "{\"format\":2,\"record\":\"refusal\",\"run\":\"x\"}\n", 0},
    };
    for (const auto& c : cases) {
        const record::HistoryListing listing = History(c.text);
        EXPECT_EQ(listing.status, c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(listing.text, "") << c.what;
            EXPECT_NE(listing.error.find("is not a log"), std::string::npos) << c.what;
        } else {
            EXPECT_NE(listing.text.find("0 runs: 0 passed, 0 failed, 0 stopped before any change, 0 cut off"),
                      std::string::npos);
        }
    }
    sim::SimFileStore none;
    const std::string_view missingLog[] = {"missing.log"};
    const record::HistoryListing missing = record::ListHistory(none, missingLog);
    EXPECT_EQ(missing.status, record::kExitHistoryUnreadable);
    EXPECT_NE(missing.error.find("missing.log: No such file"), std::string::npos) << missing.error;
}

}  // namespace
