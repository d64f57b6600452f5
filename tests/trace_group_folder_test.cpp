// The folding of polls: whatever repeats, the events read back expanded
// are the events written, in order, and a repeat within a group's reach
// takes less room than the events it stands for (and nothing else folds).
#include <gtest/gtest.h>

#include "trace/event_cursor.h"
#include "trace/group_folder.h"

namespace {

// Status reads of the given values, folded as the recorder folds them.
std::vector<std::uint8_t> Folded(const std::vector<std::uint8_t>& values) {
    std::vector<std::uint8_t> bytes;
    trace::ByteSink out(bytes);
    trace::GroupFolder folder(bytes);
    for (std::uint8_t value : values) {
        folder.Add(value, [&] {
            out.Byte(static_cast<std::uint8_t>(trace::Tag::In8));
            out.Word(0x1F7);
            out.Byte(value);
        });
    }
    folder.Break();
    return bytes;
}

std::vector<std::uint8_t> Expanded(const std::vector<std::uint8_t>& bytes) {
    trace::EventCursor cursor(bytes);
    trace::Event event;
    std::vector<std::uint8_t> values;
    while (cursor.Next(event)) values.push_back(static_cast<std::uint8_t>(event.value));
    EXPECT_FALSE(cursor.Damaged());
    return values;
}

std::vector<std::uint8_t> Cycle(std::size_t period, std::size_t count) {
    std::vector<std::uint8_t> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::uint8_t>(i % period));
    return values;
}

TEST(GroupFolder, EventsReadBackAsTheyCameWhateverRepeats) {
    std::vector<std::uint8_t> mixed = Cycle(3, 40);
    mixed.push_back(0x99);
    const std::vector<std::uint8_t> tail = Cycle(2, 9);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    const struct {
        const char* what;
        std::vector<std::uint8_t> values;
        bool folds;
    } cases[] = {
        {"nothing", {}, false},
        {"one value", {7}, false},
        {"the same value", std::vector<std::uint8_t>(1000, 0x50), true},
        {"a round begun and not ended", Cycle(2, 1001), true},
        {"two rounds and a part", Cycle(5, 12), true},
        {"a group as long as any", Cycle(trace::kLongestGroup, 10 * trace::kLongestGroup + 3), true},
        {"a period longer than a group", Cycle(trace::kLongestGroup + 1, 10 * (trace::kLongestGroup + 1)), false},
        {"a group, another value, another group", mixed, true},
        {"no repeat at all", Cycle(200, 200), false},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = Folded(c.values);
        EXPECT_EQ(Expanded(bytes), c.values) << c.what;
        const std::size_t plain = 4 * c.values.size();
        if (c.folds) {
            EXPECT_LT(bytes.size(), plain) << c.what;
        } else {
            EXPECT_GE(bytes.size(), plain) << c.what;
        }
    }
}

}  // namespace
