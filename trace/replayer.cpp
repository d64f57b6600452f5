#include "trace/replayer.h"

#include <cstdio>

#include "platform/printable_text.h"
#include "platform/text_wrap.h"
#include "trace/hex_text.h"
#include "trace/text_trace.h"

namespace trace {

namespace {

constexpr bool IsPortAccess(Tag tag) {
    return tag == Tag::In8 || tag == Tag::In16 || tag == Tag::Out8 || tag == Tag::Out16;
}
constexpr bool IsWord(Tag tag) { return tag == Tag::In16 || tag == Tag::Out16; }

// The vector's handler before the run puts its own in: a tick does nothing.
void NoHandler(platform::TimerInterrupt&) {}

std::string PortAccess(Tag tag, std::uint16_t port, std::uint16_t value, bool withValue) {
    std::string text = std::string(kTagNames[static_cast<std::size_t>(tag)]) + " " + HexText(port, 3);
    if (!withValue) return text;
    const std::string shown = HexText(value, IsWord(tag) ? 4 : 2);
    return text + (tag == Tag::Out8 || tag == Tag::Out16 ? " = " + shown : " (read " + shown + ")");
}

std::string Quoted(std::string_view text) { return "\"" + platform::Printable(text) + "\""; }

// An event of the trace for a person.
std::string Described(const Event& event) {
    if (IsPortAccess(event.tag)) return PortAccess(event.tag, event.port, event.value, true);
    std::string text(kTagNames[static_cast<std::size_t>(event.tag)]);
    switch (event.tag) {
        case Tag::CheckNewFileTarget:
        case Tag::IdentityOf:
        case Tag::CreateNewFile:
        case Tag::ReadWholeFile:
        case Tag::LogCheck:
        case Tag::LogAppend:
        case Tag::TraceOpened: return text + " of " + Quoted(event.text);
        case Tag::WaitMs: return text + " of " + std::to_string(event.number) + " ms";
        case Tag::WaitForKey: return text + " of " + std::to_string(event.number >> 1) + " ms";
        case Tag::Allocate: return text + " of " + std::to_string(event.number) + " bytes";
        case Tag::End: return text + " with status " + std::to_string(event.signedNumber);
        default: return text;
    }
}

std::string Named(Tag tag, const std::string& detail = "") {
    std::string text(kTagNames[static_cast<std::size_t>(tag)]);
    return detail.empty() ? text : text + " " + detail;
}

}  // namespace

std::string CheckEvents(const TraceContents& trace) {
    EventCursor cursor(std::span<const std::uint8_t>(trace.contents).subspan(trace.eventsStart), false);
    Event event;
    std::uint64_t count = 0;
    bool ended = false;
    while (cursor.Next(event)) {
        if (ended) return "events follow the end of the run (event " + std::to_string(count) + ")";
        ended = event.tag == Tag::End;
        if (event.tag == Tag::Group) {
            // Expanded, the events stay within the bound.
            if (event.limit > (kMaxEvents - count) / event.number) return "it holds more events than any run";
            count += event.number * event.limit;
        } else if (event.tag != Tag::Tick) {
            ++count;
        }
    }
    if (cursor.Damaged()) return "its events are damaged after event " + std::to_string(count);
    return {};
}

Replayer::Replayer(const TraceContents& trace, platform::Process& process, platform::Console& console,
                   platform::Heap& heap)
    : WholeSeam(process),
      trace_(trace),
      console_(console),
      heap_(heap),
      image_{app::kImagePlaceholder, {}},
      cursor_(std::span<const std::uint8_t>(trace.contents).subspan(trace.eventsStart)),
      vector_(&NoHandler),
      platform_{*this, console, *this, *this, *this, *this, *this, *this, &records_, this} {
    if (trace.header.image) image_ = {trace.header.image->sizeText.c_str(), trace.header.image->bytes};
    Advance();
}

void Replayer::Advance() { haveNext_ = cursor_.Next(next_); }

std::string Replayer::Where() const {
    return "event " + std::to_string(events_) + " (port access " + std::to_string(portAccesses_) + ", " +
           phase_.Describe() + ")";
}

// On a line of its own: the screen may have ended mid-line, at a prompt.
void Replayer::Depart(const std::string& what, int status) {
    departed_ = true;
    ForwardingProcess::AddClosingNote("\n" + platform::WrapToColumns("73KV: " + what + "\n"));
    ForwardingProcess::Exit(status);
}

void Replayer::Stopped() {
    Depart("the replay was stopped at " + Where() + ", before the run's end.", kExitReplayStopped);
}

// The text shows the trace's access, the departing one too: the note of a
// departure tells what the program did instead.
void Replayer::Count(const Event& event) {
    if (!IsPortAccess(event.tag)) return;
    ++portAccesses_;
    bool begins = false;
    const auto value = static_cast<std::uint8_t>(event.value);
    if (event.tag == Tag::Out8) begins = phase_.Written(event.port, value);
    if (event.tag == Tag::In8) phase_.Read(event.port, value, portAccesses_);
    if (text_ == nullptr) return;
    text_->Access(event, micros_ * 1000);
    if (begins) text_->Phase(phase_.DescribeAttempt());
}

std::string Replayer::Matched(int status) const {
    return "\n" +
           platform::WrapToColumns("73KV: the replay matched its trace: every one of its " + std::to_string(events_) +
                                   " events, and its " + std::to_string(ticks_) +
                                   " timer ticks where they came, to the run's end with status " +
                                   std::to_string(status) + ".\n") +
           platform::WrapToColumns("73KV: the phases: " + phase_.Path() + ".\n") +
           platform::WrapToColumns("73KV: " + phase_.Ending() + "\n");
}

void Replayer::RanPast(const std::string& did) {
    if (ended_) Depart("the run goes on after the end of the trace, at " + Where() + ": the program did " + did + ".");
    Depart("the trace ends at " + Where() + " before the run does" + (trace_.cutOff ? ": it was cut off" : "") +
           "; the program did " + did + " next. The screen shows the run as it stood.");
}

void Replayer::Departed(const std::string& did) {
    Depart("the run departs from the trace at " + Where() + ": the trace holds " + Described(taken_) +
           "; the program did " + did + ".");
}

void Replayer::AfterCall() {
    while (!departed_ && haveNext_ && next_.tag == Tag::Tick) {
        Advance();
        ++ticks_;
        vector_(*this);
    }
}

void Replayer::Ending(int status) {
    if (ended_ || departed_) return;
    const auto did = [&] { return Named(Tag::End, "with status " + std::to_string(status)); };
    const Event& event = Take(Tag::End, did);
    Compare(event.signedNumber == status, did);
    ended_ = true;
    ForwardingProcess::AddClosingNote(Matched(status));
}

std::uint8_t Replayer::In8(std::uint16_t port) {
    const auto did = [&] { return PortAccess(Tag::In8, port, 0, false); };
    const Event& event = Take(Tag::In8, did);
    Compare(event.port == port, did);
    const auto value = static_cast<std::uint8_t>(event.value);
    AfterCall();
    return value;
}

std::uint16_t Replayer::In16(std::uint16_t port) {
    const auto did = [&] { return PortAccess(Tag::In16, port, 0, false); };
    const Event& event = Take(Tag::In16, did);
    Compare(event.port == port, did);
    const std::uint16_t value = event.value;
    AfterCall();
    return value;
}

void Replayer::Out8(std::uint16_t port, std::uint8_t value) {
    const auto did = [&] { return PortAccess(Tag::Out8, port, value, true); };
    const Event& event = Take(Tag::Out8, did);
    Compare(event.port == port && event.value == value, did);
    AfterCall();
}

void Replayer::Out16(std::uint16_t port, std::uint16_t value) {
    const auto did = [&] { return PortAccess(Tag::Out16, port, value, true); };
    const Event& event = Take(Tag::Out16, did);
    Compare(event.port == port && event.value == value, did);
    AfterCall();
}

std::uint32_t Replayer::NowHundredths() {
    hundredths_ += static_cast<std::uint32_t>(Take(Tag::NowHundredths, [] { return Named(Tag::NowHundredths); }).number);
    AfterCall();
    return hundredths_;
}

void Replayer::WaitMs(std::uint32_t ms) {
    const auto did = [&] { return Named(Tag::WaitMs, "of " + std::to_string(ms) + " ms"); };
    Compare(Take(Tag::WaitMs, did).number == ms, did);
    AfterCall();
}

std::uint64_t Replayer::NowMicros() {
    micros_ += Take(Tag::NowMicros, [] { return Named(Tag::NowMicros); }).number;
    AfterCall();
    return micros_;
}

bool Replayer::KeyWaiting() {
    const bool waiting = Take(Tag::KeyWaiting, [] { return Named(Tag::KeyWaiting); }).code != 0;
    AfterCall();
    return waiting;
}

bool Replayer::WaitForKey(std::uint32_t ms) {
    const auto did = [&] { return Named(Tag::WaitForKey, "of " + std::to_string(ms) + " ms"); };
    const Event& event = Take(Tag::WaitForKey, did);
    Compare(event.number >> 1 == ms, did);
    const bool came = (event.number & 1) != 0;
    AfterCall();
    return came;
}

int Replayer::ReadKey() {
    const auto key = static_cast<int>(Take(Tag::ReadKey, [] { return Named(Tag::ReadKey); }).signedNumber);
    AfterCall();
    return key;
}

int Replayer::ReadKeyEcho() {
    const auto key = static_cast<int>(Take(Tag::ReadKeyEcho, [] { return Named(Tag::ReadKeyEcho); }).signedNumber);
    // As the keyboard of the recorded run showed it.
    if (key >= 0x20 && key <= 0x7E) {
        const char shown = static_cast<char>(key);
        console_.Write(std::string_view(&shown, 1));
    }
    AfterCall();
    return key;
}

void Replayer::Exit(int status) {
    Ending(status);
    ForwardingProcess::Exit(status);
}

bool Replayer::StopRequested() {
    const bool requested = Take(Tag::StopRequested, [] { return Named(Tag::StopRequested); }).code != 0;
    AfterCall();
    return requested;
}

void Replayer::HoldStopRequests() {
    Take(Tag::HoldStopRequests, [] { return Named(Tag::HoldStopRequests); });
    AfterCall();
}

bool Replayer::StopRequestHeld() {
    const bool held = Take(Tag::StopRequestHeld, [] { return Named(Tag::StopRequestHeld); }).code != 0;
    AfterCall();
    return held;
}

void* Replayer::Allocate(std::size_t bytes) {
    const auto did = [&] { return Named(Tag::Allocate, "of " + std::to_string(bytes) + " bytes"); };
    const Event& event = Take(Tag::Allocate, did);
    Compare(event.number == bytes, did);
    void* block = event.code != 0 ? heap_.Allocate(bytes) : nullptr;
    AfterCall();
    return block;
}

std::vector<std::optional<platform::FileStore::Identity>> Replayer::IdentitiesOf(
    std::span<const std::string_view> paths) {
    std::vector<std::optional<Identity>> identities;
    for (const std::string_view path : paths) {
        const auto did = [&] { return Named(Tag::IdentityOf, "of " + Quoted(path)); };
        const Event& event = Take(Tag::IdentityOf, did);
        Compare(event.text == path, did);
        std::optional<Identity>& identity = identities.emplace_back();
        if (event.code != 0) identity = Identity{event.number, event.limit, std::string(event.reason)};
        AfterCall();
    }
    return identities;
}

platform::FileStore::Result Replayer::CheckNewFileTarget(std::string_view path) {
    const auto did = [&] { return Named(Tag::CheckNewFileTarget, "of " + Quoted(path)); };
    const Event& event = Take(Tag::CheckNewFileTarget, did);
    Compare(event.text == path, did);
    platform::FileStore::Result result{static_cast<platform::FileStore::Outcome>(event.code), std::string(event.reason)};
    AfterCall();
    return result;
}

platform::FileStore::Result Replayer::CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes,
                                                    const std::function<bool()>& stopRequested) {
    const auto did = [&] {
        return Named(Tag::CreateNewFile, "of " + Quoted(path) + ", " + std::to_string(bytes.size()) + " bytes");
    };
    const Event& event = Take(Tag::CreateNewFile, did);
    Compare(event.text == path && event.number == bytes.size(), did);
    // The file store asked whether to stop where the trace says it did.
    while (haveNext_ && next_.tag == Tag::StopAsked) {
        Take(Tag::StopAsked, [] { return Named(Tag::StopAsked); });
        stopRequested();
    }
    const Event& created = Take(Tag::FileCreated, [] { return Named(Tag::FileCreated); });
    platform::FileStore::Result result{static_cast<platform::FileStore::Outcome>(created.code),
                                       std::string(created.reason)};
    AfterCall();
    return result;
}

platform::FileStore::Result Replayer::ReadWholeFile(std::string_view path, std::size_t maxBytes,
                                                    std::vector<std::uint8_t>& bytes) {
    const auto did = [&] { return Named(Tag::ReadWholeFile, "of " + Quoted(path)); };
    const Event& event = Take(Tag::ReadWholeFile, did);
    Compare(event.text == path && event.limit == maxBytes, did);
    bytes.assign(event.bytes.begin(), event.bytes.end());
    platform::FileStore::Result result{static_cast<platform::FileStore::Outcome>(event.code), std::string(event.reason)};
    AfterCall();
    return result;
}

platform::ServiceLog::Check Replayer::CheckExisting(std::string_view path) {
    const auto did = [&] { return Named(Tag::LogCheck, "of " + Quoted(path)); };
    const Event& event = Take(Tag::LogCheck, did);
    Compare(event.text == path, did);
    platform::ServiceLog::Check check{static_cast<platform::ServiceLog::Found>(event.code), std::string(event.reason)};
    AfterCall();
    return check;
}

platform::ServiceLog::Result Replayer::Append(std::string_view path, std::string_view, bool) {
    // The end record comes after the trace's end, and is written nowhere.
    if (ended_) return {true, {}};
    const auto did = [&] { return Named(Tag::LogAppend, "of " + Quoted(path)); };
    const Event& event = Take(Tag::LogAppend, did);
    Compare(event.text == path, did);
    platform::ServiceLog::Result result{event.code != 0, std::string(event.reason)};
    AfterCall();
    return result;
}

std::int64_t Replayer::UnixSeconds() {
    const std::int64_t seconds = Take(Tag::UnixSeconds, [] { return Named(Tag::UnixSeconds); }).signedNumber;
    AfterCall();
    return seconds;
}

platform::RunTrace::Result Replayer::Open(std::string_view path, std::uint64_t) {
    const auto did = [&] { return Named(Tag::TraceOpened, "of " + Quoted(path)); };
    Compare(Take(Tag::TraceOpened, did).text == path, did);
    AfterCall();
    return {true, {}};
}

platform::RunTrace::Result Replayer::Flush() {
    const Event& event = Take(Tag::TraceFlushed, [] { return Named(Tag::TraceFlushed); });
    platform::RunTrace::Result result{event.code != 0, std::string(event.reason)};
    AfterCall();
    return result;
}

platform::RunTrace::Sealed Replayer::Seal(int status) {
    Ending(status);
    platform::RunTrace::Sealed sealed;
    sealed.made = true;
    sealed.bytes = trace_.fileBytes;
    sealed.sha256 = trace_.sha256;
    return sealed;
}

}  // namespace trace
