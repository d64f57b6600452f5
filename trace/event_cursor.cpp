#include "trace/event_cursor.h"

#include <initializer_list>

#include "platform/file_store.h"
#include "platform/service_log.h"

namespace trace {

namespace {

constexpr auto kLastFileOutcome = static_cast<std::uint8_t>(platform::FileStore::Outcome::TooLarge);
constexpr auto kLastLogFinding = static_cast<std::uint8_t>(platform::ServiceLog::Found::Refused);
constexpr std::int64_t kLatestSeconds = std::int64_t{1} << 40;

// The fields an event may carry, each read as the format lays it out.
enum class Field : std::uint8_t {
    Port,       // a word, into port
    ByteValue,  // a byte, into value
    WordValue,  // a word, into value
    Number,
    Limit,      // a number, into limit
    Signed,
    Flag,       // 0 or 1, into code
    Code,       // a byte, into code
    Text,
    Reason,     // a text, into reason
    Bytes,
    IfFound,    // a flag into code; the fields after it only when it is set
};

// An event kind's fields in order, and the bounds its values keep.
struct Shape {
    std::array<Field, 5> fields{};
    std::uint8_t fieldCount = 0;
    std::uint8_t lastCode = 1;
    std::uint64_t mostNumber = UINT64_MAX;
    bool date = false;  // its signed number within kLatestSeconds of 0
};

constexpr Shape Fields(std::initializer_list<Field> fields) {
    Shape shape;
    for (const Field field : fields) shape.fields[shape.fieldCount++] = field;
    return shape;
}
constexpr Shape WithLastCode(Shape shape, std::uint8_t lastCode) {
    shape.lastCode = lastCode;
    return shape;
}

constexpr Shape kNothing{};
constexpr Shape kPort8 = Fields({Field::Port, Field::ByteValue});
constexpr Shape kPort16 = Fields({Field::Port, Field::WordValue});
constexpr Shape kNumber = Fields({Field::Number});
constexpr Shape kFlag = Fields({Field::Flag});
constexpr Shape kSigned = Fields({Field::Signed});
constexpr Shape kPath = Fields({Field::Text});

// By tag; the shape of each event kind as trace_format.h lists it.
constexpr std::array<Shape, kLastTag + 1> kShapes = [] {
    using enum Field;
    std::array<Shape, kLastTag + 1> shapes{};
    const auto set = [&](Tag tag, Shape shape) { shapes[static_cast<std::size_t>(tag)] = shape; };
    set(Tag::In8, kPort8);
    set(Tag::Out8, kPort8);
    set(Tag::In16, kPort16);
    set(Tag::Out16, kPort16);
    set(Tag::Group, Fields({Number, Limit}));
    set(Tag::Tick, kNothing);
    set(Tag::HoldStopRequests, kNothing);
    set(Tag::StopAsked, kNothing);
    Shape hundredths = kNumber;
    hundredths.mostNumber = UINT32_MAX;
    set(Tag::NowHundredths, hundredths);
    set(Tag::NowMicros, kNumber);
    set(Tag::WaitMs, kNumber);
    set(Tag::WaitForKey, kNumber);
    set(Tag::KeyWaiting, kFlag);
    set(Tag::StopRequested, kFlag);
    set(Tag::StopRequestHeld, kFlag);
    set(Tag::ReadKey, kSigned);
    set(Tag::ReadKeyEcho, kSigned);
    set(Tag::End, kSigned);
    // A date the calendar takes: within some 30,000 years of 1970.
    Shape date = kSigned;
    date.date = true;
    set(Tag::UnixSeconds, date);
    set(Tag::Allocate, Fields({Number, Flag}));
    set(Tag::CheckNewFileTarget, WithLastCode(Fields({Text, Code, Reason}), kLastFileOutcome));
    set(Tag::LogCheck, WithLastCode(Fields({Text, Code, Reason}), kLastLogFinding));
    set(Tag::LogAppend, Fields({Text, Flag, Reason}));
    set(Tag::CreateNewFile, Fields({Text, Number}));
    set(Tag::FileCreated, WithLastCode(Fields({Code, Reason}), kLastFileOutcome));
    set(Tag::ReadWholeFile, WithLastCode(Fields({Text, Limit, Code, Reason, Bytes}), kLastFileOutcome));
    set(Tag::TraceOpened, kPath);
    set(Tag::IdentityOf, Fields({Text, IfFound, Number, Limit, Reason}));
    set(Tag::TraceFlushed, Fields({Flag, Reason}));
    return shapes;
}();

std::string_view ReadText(ByteSource& source) {
    const std::span<const std::uint8_t> bytes = source.Bytes(kMaxTextBytes);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// False where the field ends the event: a presence flag that is not set.
bool ReadField(ByteSource& source, Field field, Event& event) {
    using enum Field;
    switch (field) {
        case Port: event.port = source.Word(); break;
        case ByteValue: event.value = source.Byte(); break;
        case WordValue: event.value = source.Word(); break;
        case Number: event.number = source.Number(); break;
        case Limit: event.limit = source.Number(); break;
        case Signed: event.signedNumber = source.Signed(); break;
        case Flag: event.code = source.Flag() ? 1 : 0; break;
        case Code: event.code = source.Byte(); break;
        case Text: event.text = ReadText(source); break;
        case Reason: event.reason = ReadText(source); break;
        case Bytes: event.bytes = source.Bytes(kMaxBlockBytes); break;
        case IfFound:
            event.code = source.Flag() ? 1 : 0;
            return event.code != 0;
    }
    return true;
}

bool WithinBounds(const Shape& shape, const Event& event) {
    const bool dated = event.signedNumber <= kLatestSeconds && event.signedNumber >= -kLatestSeconds;
    return event.code <= shape.lastCode && event.number <= shape.mostNumber && (!shape.date || dated);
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
    const Shape& shape = kShapes[tag];
    for (std::uint8_t i = 0; i < shape.fieldCount; ++i) {
        if (!ReadField(source, shape.fields[i], event)) break;
    }
    return !source.Failed() && WithinBounds(shape, event);
}

}  // namespace trace
