#include "trace/event_cursor.h"

#include "platform/file_store.h"
#include "platform/service_log.h"

namespace trace {

namespace {

constexpr auto kLastFileOutcome = static_cast<std::uint8_t>(platform::FileStore::Outcome::TooLarge);
constexpr auto kLastLogFinding = static_cast<std::uint8_t>(platform::ServiceLog::Found::Refused);
constexpr std::int64_t kLatestSeconds = std::int64_t{1} << 40;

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
        }
    }
    // The group's events were read once already: they read the same again.
    if (round_) return Decode(*round_, event);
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
    return true;
}

bool EventCursor::Decode(ByteSource& source, Event& event) {
    const std::uint8_t tag = source.Byte();
    if (tag == 0 || tag > kLastTag) return false;
    event = Event{};
    event.tag = static_cast<Tag>(tag);
    switch (event.tag) {
        case Tag::In8:
        case Tag::Out8:
            event.port = source.Word();
            event.value = source.Byte();
            break;
        case Tag::In16:
        case Tag::Out16:
            event.port = source.Word();
            event.value = source.Word();
            break;
        case Tag::Group:
            event.number = source.Number();
            event.limit = source.Number();
            break;
        case Tag::Tick:
        case Tag::HoldStopRequests:
        case Tag::StopAsked:
            break;
        case Tag::NowHundredths:
            event.number = source.Number();
            if (event.number > UINT32_MAX) return false;
            break;
        case Tag::NowMicros:
        case Tag::WaitMs:
        case Tag::WaitForKey:
            event.number = source.Number();
            break;
        case Tag::KeyWaiting:
        case Tag::StopRequested:
        case Tag::StopRequestHeld:
            event.code = source.Flag() ? 1 : 0;
            break;
        case Tag::ReadKey:
        case Tag::ReadKeyEcho:
        case Tag::End:
            event.signedNumber = source.Signed();
            break;
        case Tag::UnixSeconds:
            // A date the calendar takes: within some 30,000 years of 1970.
            event.signedNumber = source.Signed();
            if (event.signedNumber > kLatestSeconds || event.signedNumber < -kLatestSeconds) return false;
            break;
        case Tag::Allocate:
            event.number = source.Number();
            event.code = source.Flag() ? 1 : 0;
            break;
        case Tag::CheckNewFileTarget:
        case Tag::LogCheck:
            event.text = Text(source);
            event.code = source.Byte();
            event.reason = Text(source);
            if (event.code > (event.tag == Tag::LogCheck ? kLastLogFinding : kLastFileOutcome)) return false;
            break;
        case Tag::LogAppend:
            event.text = Text(source);
            event.code = source.Flag() ? 1 : 0;
            event.reason = Text(source);
            break;
        case Tag::CreateNewFile:
            event.text = Text(source);
            event.number = source.Number();
            break;
        case Tag::FileCreated:
            event.code = source.Byte();
            event.reason = Text(source);
            if (event.code > kLastFileOutcome) return false;
            break;
        case Tag::ReadWholeFile:
            event.text = Text(source);
            event.limit = source.Number();
            event.code = source.Byte();
            event.reason = Text(source);
            event.bytes = source.Bytes(kMaxBlockBytes);
            if (event.code > kLastFileOutcome) return false;
            break;
        case Tag::TraceOpened:
            event.text = Text(source);
            break;
        case Tag::IdentityOf:
            event.text = Text(source);
            event.code = source.Flag() ? 1 : 0;
            if (event.code != 0) {
                event.number = source.Number();
                event.limit = source.Number();
                event.reason = Text(source);
            }
            break;
        case Tag::TraceFlushed:
            event.code = source.Flag() ? 1 : 0;
            event.reason = Text(source);
            break;
    }
    return !source.Failed();
}

}  // namespace trace
