// Text from outside as the record keeps it: every byte string gives a text
// of its own, valid UTF-8, and comes back from it exactly; records of the
// first format are still read by their own rule.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "record/record_json.h"
#include "record/record_text.h"

namespace {

// Through a line of JSON, as the log holds it: the library refuses a text
// that is not valid UTF-8.
std::string ThroughJson(const std::string& text) {
    return nlohmann::json::parse(nlohmann::json(text).dump()).get<std::string>();
}

TEST(RecordText, EveryByteStringHasATextOfItsOwnThatGivesItsBytesBack) {
    // Every byte alone and before each byte of those that make or break the
    // characters around the ones that stand for bytes, and every string of
    // up to four of those.
    const std::string alphabet("\x00\x41\x7F\x80\xA9\xBE\xBF\xC3\xE9\xED\xEE\xEF\xF0\xFF", 14);
    std::set<std::string> strings;
    for (int a = 0; a < 256; ++a) {
        strings.emplace(1, static_cast<char>(a));
        for (char b : alphabet) strings.insert({static_cast<char>(a), b});
    }
    std::vector<std::string> upToFour = {""};
    for (std::size_t from = 0, length = 1; length <= 4; ++length) {
        const std::size_t to = upToFour.size();
        for (std::size_t i = from; i < to; ++i)
            for (char c : alphabet) upToFour.push_back(upToFour[i] + c);
        from = to;
    }
    strings.insert(upToFour.begin(), upToFour.end());

    std::map<std::string, std::string> bytesOfText;
    for (const std::string& bytes : strings) {
        const std::string text = record::RecordText(bytes);
        ASSERT_EQ(record::RecordBytes(ThroughJson(text)), bytes) << testing::PrintToString(bytes);
        const auto [kept, fresh] = bytesOfText.emplace(text, bytes);
        ASSERT_TRUE(fresh) << testing::PrintToString(bytes) << " and " << testing::PrintToString(kept->second);
    }
}

TEST(RecordText, ValidUtf8StaysAsItIsAndEveryOtherByteIsACharacterOfItsOwn) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"ATAPI-CDROM-DRIVE-73KV  ", "ATAPI-CDROM-DRIVE-73KV  "},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xE9", "\xEE\xBF\xA9"},                                // U+EFE9, not the U+00E9 of valid "\xC3\xA9"
        {"caf\xC3\xA9 \xC3", "caf\xC3\xA9 \xEE\xBF\x83"},         // the valid part stays readable
        {"\xEE\xBF\xA9", "\xEE\xBF\xAE\xEE\xBE\xBF\xEE\xBE\xA9"},  // a character that stands for a byte, as bytes
        {"\xED\xA0\x80", "\xEE\xBF\xAD\xEE\xBE\xA0\xEE\xBE\x80"},  // a surrogate is no UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record::RecordText(c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(record::RecordBytes(c.text), c.bytes) << testing::PrintToString(c.text);
    }
}

TEST(RecordText, ARecordIsReadByTheRuleOfItsFormat) {
    const auto modelOf = [](int format, const char* model) {
        const std::string line = "{\"format\":" + std::to_string(format) +
                                 ",\"record\":\"end\",\"run\":\"r\",\"drive\":{\"position\":1,\"model\":\"" + model +
                                 "\"}}";
        const std::optional<record::HistoryRecord> parsed = record::ParseRecordLine(line);
        return parsed ? parsed->model : std::string("no record");
    };
    EXPECT_EQ(modelOf(1, "caf\\u00e9"), "caf\xE9");  // the first format kept this byte so
    EXPECT_EQ(modelOf(1, "\\u20ac"), "\xE2\x82\xAC");
    EXPECT_EQ(modelOf(2, "caf\\u00e9"), "caf\xC3\xA9");
    EXPECT_EQ(modelOf(2, "caf\\uefe9"), "caf\xE9");
    EXPECT_EQ(modelOf(3, "x"), "no record");
}

}  // namespace
