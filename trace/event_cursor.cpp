#include "trace/event_cursor.h"


#include "platform/file_store.h"
#include "platform/service_log.h"

namespace trace {

namespace {

constexpr auto kLastFileOutcome = static_cast<std::uint8_t>(platform::FileStore::Outcome::TooLarge);
constexpr auto kLastLogFinding = static_cast<std::uint8_t>(platform::ServiceLog::Found::Refused);
constexpr std::int64_t kLatestSeconds = std::int64_t{1} << 40;

// The fields an event may carry, each read as the format lays it out, some
// with the bounds its value keeps.
enum class Field : std::uint8_t {
    Port,         // a word, into port
    ByteValue,    // a byte, into value
    WordValue,    // a word, into value
    Number,
    Hundredths,   // a number that a 32-bit clock takes
    Limit,        // a number, into limit
    Signed,
    Date,         // a signed number of seconds the calendar takes: within some 30,000 years of 1970
    Flag,         // 0 or 1, into code
    FileOutcome,  // a byte, into code: one of the file store's outcomes
    LogFinding,   // a byte, into code: one of what a log check finds
    Text,
    Reason,       // a text, into reason
    Bytes,
};

std::string_view ReadText(ByteSource& source) {
    const std::span<const std::uint8_t> bytes = source.Bytes(kMaxTextBytes);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// False for a value out of the field's bounds.
template <Field field>
bool ReadField(ByteSource& source, Event& event) {
    using enum Field;
    if constexpr (field == Port) event.port = source.Word();
    if constexpr (field == ByteValue) event.value = source.Byte();
    if constexpr (field == WordValue) event.value = source.Word();
    if constexpr (field == Number || field == Hundredths) event.number = source.Number();
    if constexpr (field == Limit) event.limit = source.Number();
    if constexpr (field == Signed || field == Date) event.signedNumber = source.Signed();
    if constexpr (field == Flag) event.code = source.Flag() ? 1 : 0;
    if constexpr (field == FileOutcome || field == LogFinding) event.code = source.Byte();
    if constexpr (field == Text) event.text = ReadText(source);
    if constexpr (field == Reason) event.reason = ReadText(source);
    if constexpr (field == Bytes) event.bytes = source.Bytes(kMaxBlockBytes);
    if constexpr (field == Hundredths) return event.number <= UINT32_MAX;
    if constexpr (field == Date) return event.signedNumber <= kLatestSeconds && event.signedNumber >= -kLatestSeconds;
    if constexpr (field == FileOutcome) return event.code <= kLastFileOutcome;
    if constexpr (field == LogFinding) return event.code <= kLastLogFinding;
    return true;
}

// An event kind's fields in order, up to the first out of its bounds.
template <Field... fields>
bool ReadFields(ByteSource& source, Event& event) {
    return (ReadField<fields>(source, event) && ...);
}

// Where the name was found, the file's device, inode and name follow.
bool ReadIdentity(ByteSource& source, Event& event) {
    using enum Field;
    return ReadFields<Text, Flag>(source, event) && (event.code == 0 || ReadFields<Number, Limit, Reason>(source, event));
}

// Each event kind's fields, as trace_format.h lists them; kinds of one
// shape share their line.
bool ReadEventFields(Tag tag, ByteSource& source, Event& event) {
    using enum Field;
    switch (tag) {
        case Tag::In8: case Tag::Out8: return ReadFields<Port, ByteValue>(source, event);
        case Tag::In16: case Tag::Out16: return ReadFields<Port, WordValue>(source, event);
        case Tag::Group: return ReadFields<Number, Limit>(source, event);
        case Tag::Tick: case Tag::HoldStopRequests: case Tag::StopAsked: return true;
        case Tag::NowHundredths: return ReadFields<Hundredths>(source, event);
        case Tag::NowMicros: case Tag::WaitMs: case Tag::WaitForKey: return ReadFields<Number>(source, event);
        case Tag::KeyWaiting: case Tag::StopRequested: case Tag::StopRequestHeld: return ReadFields<Flag>(source, event);
        case Tag::ReadKey: case Tag::ReadKeyEcho: case Tag::End: return ReadFields<Signed>(source, event);
        case Tag::UnixSeconds: return ReadFields<Date>(source, event);
        case Tag::Allocate: return ReadFields<Number, Flag>(source, event);
        case Tag::CheckNewFileTarget: return ReadFields<Text, FileOutcome, Reason>(source, event);
        case Tag::LogCheck: return ReadFields<Text, LogFinding, Reason>(source, event);
        case Tag::LogAppend: return ReadFields<Text, Flag, Reason>(source, event);
        case Tag::CreateNewFile: return ReadFields<Text, Number>(source, event);
        case Tag::FileCreated: return ReadFields<FileOutcome, Reason>(source, event);
        case Tag::ReadWholeFile: return ReadFields<Text, Limit, FileOutcome, Reason, Bytes>(source, event);
        case Tag::TraceOpened: return ReadFields<Text>(source, event);
        case Tag::IdentityOf: return ReadIdentity(source, event);
        case Tag::TraceFlushed: return ReadFields<Flag, Reason>(source, event);
    }
    return false;
}

}  // namespace

bool Foldable(Tag tag) {
    switch (tag) {
        case Tag::In8:
        case Tag::In16:
        case Tag::Out8:
        case Tag::Out16:
        case Tag::NowHundredths:
        case Tag::NowMicros:
        case Tag::WaitMs:
        case Tag::KeyWaiting:
        case Tag::WaitForKey:
        case Tag::ReadKey:
        case Tag::ReadKeyEcho:
        case Tag::StopRequested:
        case Tag::StopRequestHeld: return true;
        default: return false;
    }
}

bool EventCursor::Next(Event& event) {
    if (round_ && round_->AtEnd()) {
        if (--roundsLeft_ == 0) {
            round_.reset();
        } else {
            round_.emplace(group_);
            ++roundNumber_;
        }
    }
    // The group's events were read once already: they read the same again.
    if (round_) {
        if (!Decode(*round_, event)) return false;
        event.group = groups_;
        event.round = roundNumber_;
        return true;
    }
    if (damaged_ || source_.AtEnd()) return false;
    const std::size_t at = source_.Position();
    if (!Decode(source_, event) || source_.Failed()) {
        damaged_ = true;
        return false;
    }
    if (event.tag == Tag::Group) {
        if (!TakeGroup(event, at)) {
            damaged_ = true;
            return false;
        }
        return expand_ ? Next(event) : true;
    }
    if (!Foldable(event.tag)) {
        foldable_ = 0;
        return true;
    }
    starts_[foldable_ % kLongestGroup] = at;
    ++foldable_;
    return true;
}

bool EventCursor::TakeGroup(const Event& group, std::size_t at) {
    const std::uint64_t length = group.number;
    if (length == 0 || length > kLongestGroup || length > foldable_ || group.limit == 0) return false;
    const std::size_t from = starts_[(foldable_ - length) % kLongestGroup];
    foldable_ = 0;
    if (!expand_) return true;
    group_ = events_.subspan(from, at - from);
    roundsLeft_ = group.limit;
    round_.emplace(group_);
    ++groups_;
    roundNumber_ = 1;
    return true;
}

bool EventCursor::Decode(ByteSource& source, Event& event) {
    const std::uint8_t tag = source.Byte();
    if (tag == 0 || tag > kLastTag) return false;
    event = Event{};
    event.tag = static_cast<Tag>(tag);
    return ReadEventFields(event.tag, source, event) && !source.Failed();
}

}  // namespace trace
