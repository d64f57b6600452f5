#include "trace/event_cursor.h"

#include "platform/file_store.h"
#include "platform/service_log.h"

namespace trace {

namespace {

constexpr auto kLastFileOutcome = static_cast<std::uint8_t>(platform::FileStore::Outcome::TooLarge);
constexpr auto kLastLogFinding = static_cast<std::uint8_t>(platform::ServiceLog::Found::Refused);

bool IsPortAccess(Tag tag) { return tag == Tag::In8 || tag == Tag::In16 || tag == Tag::Out8 || tag == Tag::Out16; }

}  // namespace

bool EventCursor::Next(Event& event) {
    if (repeatsLeft_ != 0) {
        --repeatsLeft_;
        event = lastPort_;
        return true;
    }
    if (damaged_ || source_.AtEnd()) return false;
    if (!Decode(event) || source_.Failed()) {
        damaged_ = true;
        return false;
    }
    return true;
}

bool EventCursor::Decode(Event& event) {
    const std::uint8_t tag = source_.Byte();
    if (tag == 0 || tag > kLastTag) return false;
    event = Event{};
    event.tag = static_cast<Tag>(tag);
    switch (event.tag) {
        case Tag::In8:
        case Tag::Out8:
            event.port = source_.Word();
            event.value = source_.Byte();
            break;
        case Tag::In16:
        case Tag::Out16:
            event.port = source_.Word();
            event.value = source_.Word();
            break;
        case Tag::Repeat: {
            // A repeat follows a port access, and repeats it at least once.
            const std::uint64_t count = source_.Number();
            if (!havePort_ || count == 0) return false;
            repeatsLeft_ = count - 1;
            havePort_ = false;
            event = lastPort_;
            return true;
        }
        case Tag::Tick:
        case Tag::HoldStopRequests:
        case Tag::StopAsked:
            break;
        case Tag::NowHundredths:
            event.number = source_.Number();
            if (event.number > UINT32_MAX) return false;
            break;
        case Tag::NowMicros:
        case Tag::WaitMs:
            event.number = source_.Number();
            break;
        case Tag::KeyWaiting:
        case Tag::StopRequested:
        case Tag::StopRequestHeld:
            event.code = source_.Flag() ? 1 : 0;
            break;
        case Tag::ReadKey:
        case Tag::ReadKeyEcho:
        case Tag::UnixSeconds:
        case Tag::End:
            event.signedNumber = source_.Signed();
            break;
        case Tag::Allocate:
            event.number = source_.Number();
            event.code = source_.Flag() ? 1 : 0;
            break;
        case Tag::CheckNewFileTarget:
        case Tag::LogCheck:
            event.text = Text();
            event.code = source_.Byte();
            event.reason = Text();
            if (event.code > (event.tag == Tag::LogCheck ? kLastLogFinding : kLastFileOutcome)) return false;
            break;
        case Tag::LogAppend:
            event.text = Text();
            event.code = source_.Flag() ? 1 : 0;
            event.reason = Text();
            break;
        case Tag::CreateNewFile:
            event.text = Text();
            event.number = source_.Number();
            break;
        case Tag::FileCreated:
            event.code = source_.Byte();
            event.reason = Text();
            if (event.code > kLastFileOutcome) return false;
            break;
        case Tag::ReadWholeFile:
            event.text = Text();
            event.limit = source_.Number();
            event.code = source_.Byte();
            event.reason = Text();
            event.bytes = source_.Bytes(kMaxBlockBytes);
            if (event.code > kLastFileOutcome) return false;
            break;
        case Tag::TraceOpened:
            event.text = Text();
            break;
        case Tag::TraceFlushed:
            event.code = source_.Flag() ? 1 : 0;
            event.reason = Text();
            break;
    }
    havePort_ = IsPortAccess(event.tag);
    if (havePort_) lastPort_ = event;
    return true;
}

}  // namespace trace
