// --history: the runs of a log, one line each, and the totals; lines that
// are no record and files that are no log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record/history.h"
#include "record/record_json.h"
#include "support/old_firmware_drive.h"
#include "support/program_run.h"
#include "tools/sample_image.h"

namespace {

constexpr const char* kLogName = "shop.log";

// The log a run on a fresh simulated PC writes.
std::string LogOfRun(int run, sim::DeviceSpec drive, std::vector<std::string> words, int failAppend = 0) {
    sim::Pc pc(sim::DefaultPcSetup({}).At(sim::kDefaultDrivePosition, std::move(drive)));
    pc.trace.SetRecording(false);
    pc.stamp.NumberFrom(run);
    pc.log.failAppend = failAppend;
    const test::TestImage image(1024);
    words.insert(words.begin(), {"73KV", "--log", kLogName});
    test::RunProgramOn(pc, image.Image(), words);
    return pc.log.Text(kLogName);
}

record::HistoryListing History(const std::string& text) {
    sim::SimFileStore files;
    files.files[kLogName] = std::vector<std::uint8_t>(text.begin(), text.end());
    return record::ListHistory(files, kLogName);
}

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

TEST(History, OneLineARunOldestFirstWithTheTotals) {
    const std::string passed = WithTrace(
        LogOfRun(1, test::OldFirmwareDrive("AT49F001NT"), {"--backup", "/srv/backups/drive-old.bin"}), "run.trace");
    const std::string failed =
        LogOfRun(2, test::OldFirmwareDrive("AT49F001NT", test::kEraseFailsSoon), {});
    // Its end record never written: the log shows a run that was cut off.
    const std::string cutOff = LogOfRun(3, test::OldFirmwareDrive("SST39SF010"), {}, 2);
    const std::string refused = LogOfRun(4, test::OldFirmwareDrive("AT49F001NT").Revision("74KV"), {});
    const record::HistoryListing listing = History(passed + failed + "{\"format\": 1, half a line\n" + cutOff + refused);

    EXPECT_EQ(listing.status, 0) << listing.error;
    const std::vector<std::string> lines = ListingLines(listing.text);
    ASSERT_EQ(lines.size(), 7u) << listing.text;
    EXPECT_EQ(lines[0].substr(0, 24), "Date       Time  P T Dri");
    const std::string sum = nlohmann::json::parse(passed.substr(0, passed.find('\n')))["image"]["checksum"];
    // The run with a trace is marked.
    EXPECT_EQ(lines[1], "2026-01-02 03:04 2 T ATAPI-CDROM~ AT49F001NT  " + sum + " PASS                 ~ld.bin");
    EXPECT_EQ(lines[2].substr(0, 22), "2026-01-02 03:04 2   A") << lines[2];
    EXPECT_NE(lines[2].find(" " + sum + " fail to erase flash!"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "line 5: not a record");
    EXPECT_NE(lines[4].find("SST39SF010  " + sum + " cut off"), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find("Drive version is wr~"), std::string::npos) << lines[5];
    EXPECT_EQ(lines[6], "4 runs: 1 passed, 2 failed, 1 cut off; 1 line is not a record");
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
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
        {"JSON of another kind", "{\"format\": 2, \"record\": \"start\", \"run\": \"x\"}\n", record::kExitNotALog},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        const record::HistoryListing listing = History(c.text);
        EXPECT_EQ(listing.status, c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(listing.text, "") << c.what;
            EXPECT_NE(listing.error.find("is not a log"), std::string::npos) << c.what;
        } else {
            EXPECT_NE(listing.text.find("0 runs: 0 passed, 0 failed, 0 cut off"), std::string::npos);
        }
    }
    sim::SimFileStore none;
    const record::HistoryListing missing = record::ListHistory(none, "missing.log");
    EXPECT_EQ(missing.status, record::kExitHistoryUnreadable);
    EXPECT_NE(missing.error.find("missing.log: No such file"), std::string::npos) << missing.error;
}

TEST(RecordText, BytesFromOutsideComeBackExactly) {
    const std::string cases[] = {
        "ATAPI-CDROM-DRIVE-73KV  ",
        "quote \" backslash \\ control \x01\x1F\x7F",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // valid UTF-8
        "\xE9\xFF\x80",                               // no UTF-8
        "caf\xC3\xA9 and a lone \xC3",                // UTF-8 but for one byte
        "\xC3\xA9\xC3",
        std::string("nul \x00 inside", 13),
    };
    for (const std::string& bytes : cases) {
        const std::string text = record::RecordText(bytes);
        // The library takes it as it is, and gives it back through a line of JSON.
        const std::string line = nlohmann::json(text).dump();
        EXPECT_EQ(record::RecordBytes(nlohmann::json::parse(line).get<std::string>()), bytes) << line;
    }
}

}  // namespace
