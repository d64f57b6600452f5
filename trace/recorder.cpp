/*
 * Passes the run's platform calls on to the PC and appends an event for the calls a replay has to
 * answer, mostly after the call, when its result is known. Events gather in buffer_, where
 * repeated polls are folded; AfterEvent then delivers held ticks and hands a full or wanted buffer
 * to the FrameWriter. Recording begins in the constructor, before a file exists, and Open gives
 * the events kept so far a place to go. End closes the trace once, whether Finish, Seal or Exit
 * comes first.
 */
#include "trace/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/entry.h"
#include "platform/host/host_file_store.h"
#include "platform/printable_text.h"

namespace trace {

// Static because the tick handler is a plain function that gets no recorder, so recorders share
// this one count.
std::atomic<std::uint32_t> Recorder::heldTicks_{0};

namespace {

// Two decimals at least and at most: 1.5 becomes "1.50".
std::string ProgramVersion() {
    char text[16];
    std::snprintf(text, sizeof text, "%4.2f", static_cast<double>(app::kProgramVersion));
    return text;
}

// Copies what it is given, so that the header does not depend on the caller's arguments or image
// later. Without service records the PC's facts and the run id stay at their defaults, and a null
// size text becomes an empty one.
TraceHeader MakeHeader(const platform::Platform& pc, std::span<const std::string_view> args,
                       const app::FirmwareImage* carried, const ide::ChannelList& channels) {
    TraceHeader header;
    header.channels = channels;
    header.formatVersion = kFormatVersion;
    header.programVersion = ProgramVersion();
    for (std::string_view word : args) header.args.emplace_back(word);
    if (pc.records != nullptr) {
        header.pc = pc.records->pc.Describe();
        header.runId = pc.records->stamp.NewRunId();
    }
    if (carried != nullptr) {
        header.image = CarriedImage{carried->sizeText != nullptr ? carried->sizeText : "",
                                    {carried->imageData.begin(), carried->imageData.end()}};
    }
    return header;
}

}  // namespace

// The console goes into traced_ as the PC's own, so its calls leave no events. The header is
// written to the buffer first and so leads the first frame. records stays null when the PC has
// none, which keeps the system from reaching the log and stamp methods here, as they use
// pc_.records unchecked.
Recorder::Recorder(const platform::Platform& pc, std::span<const std::string_view> args,
                   const app::FirmwareImage* carried, const ide::ChannelList& channels)
    : WholeSeam(pc.process),
      pc_(pc),
      header_(MakeHeader(pc, args, carried, channels)),
      original_(pc.timer.ReadTickVector()),
      vector_(original_),
      traced_{*this, pc.console, *this, *this, *this, *this, *this, *this, nullptr, this} {
    // A tick an earlier recorder held reaches no one.
    heldTicks_.store(0, std::memory_order_relaxed);
    traced_.noDriveNote = pc.noDriveNote;
    buffer_.reserve(kFrameBytes + kFrameBytes / 4);
    WriteHeader(header_, out_);
    if (pc.records != nullptr) {
        records_ = std::make_unique<platform::ServiceRecords>(platform::ServiceRecords{*this, *this, *this});
        traced_.records = records_.get();
    }
}

// End resets writer_, so this acts only when a trace was opened and never ended: it waits for the
// frames already handed over and joins the writer's thread.
Recorder::~Recorder() {
    if (writer_) writer_->Close();
}

// Only counts: the tick may come at a moment that has nothing to do with the calls, so neither the
// buffer nor the system's handler is touched here.
void Recorder::HoldTick(platform::TimerInterrupt&) { heldTicks_.fetch_add(1, std::memory_order_relaxed); }

void Recorder::DeliverTicks() {
    // The handler's own calls through the seam hand over nothing more.
    if (delivering_) return;
    delivering_ = true;
    while (heldTicks_.load(std::memory_order_relaxed) != 0) {
        // One is taken off at a time instead of clearing the count, so a tick that arrives while
        // the handler runs is kept and delivered by a later round of the loop.
        heldTicks_.fetch_sub(1, std::memory_order_relaxed);
        // One that came as the system took its handler out reaches no one.
        if (vector_ == original_) continue;
        folder_.Break();
        // The tick's event goes in before the handler runs, so that the handler's own calls follow
        // it in the trace.
        out_.Byte(static_cast<std::uint8_t>(Tag::Tick));
        vector_(*this);
    }
    delivering_ = false;
}

void Recorder::HandOver() {
    // The folder holds offsets into buffer_, which would point at nothing once the buffer is
    // swapped out, so the group is written and the folding restarted first.
    folder_.Break();
    if (!writer_) {
        // Kept until the file is open; after the end nothing is kept.
        if (ended_) buffer_.clear();
        return;
    }
    std::vector<std::uint8_t> full;
    full.reserve(kFrameBytes + kFrameBytes / 4);
    full.swap(buffer_);
    writer_->Hand(std::move(full), frameFirstEvent_);
    // Events count from 0: after 500 of them the next frame begins with event 500.
    frameFirstEvent_ = events_;
}

void Recorder::End(int status) {
    // The first status stands; Exit after Finish or Seal adds nothing.
    if (ended_) return;
    // AfterEvent is not called here, so no held tick can follow the End event.
    Begin(Tag::End);
    out_.Signed(status);
    ended_ = true;
    if (!writer_) return;
    HandOver();
    sealed_ = writer_->Close();
    writer_.reset();
    buffer_.clear();
    if (sealed_.stopsAtEvent) {
        ForwardingProcess::AddClosingNote(
            "73KV: the trace " + platform::Printable(path_) + " stops at event " + std::to_string(*sealed_.stopsAtEvent) +
            ": it could not be written further.\n");
    }
}

std::uint32_t Recorder::NowHundredths() {
    const std::uint32_t now = pc_.clock.NowHundredths();
    // The trace holds the step since the last reading, so polls within the same hundredth give
    // equal events that fold. Readings of 5000, 5000 and 5006 are kept as 5000, 0 and 6. A reading
    // that goes down wraps modulo 2^32, and adding the step with the same wrap gives it back.
    const auto step = static_cast<std::uint32_t>(now - lastHundredths_);
    lastHundredths_ = now;
    Counted(Tag::NowHundredths, step);
    return now;
}

void Recorder::WaitMs(std::uint32_t ms) {
    // The wait comes before its event, so ticks that arrived during it are delivered right after
    // it.
    pc_.clock.WaitMs(ms);
    Counted(Tag::WaitMs, ms);
}

std::uint64_t Recorder::NowMicros() {
    const std::uint64_t now = pc_.clock.NowMicros();
    // Should the clock go back, the wrapped step can be too large for a folding key; Counted then
    // writes it unfolded.
    const std::uint64_t step = now - lastMicros_;
    lastMicros_ = now;
    Counted(Tag::NowMicros, step);
    return now;
}

bool Recorder::KeyWaiting() {
    const bool waiting = pc_.keyboard.KeyWaiting();
    Counted(Tag::KeyWaiting, waiting ? 1 : 0);
    return waiting;
}

bool Recorder::WaitForKey(std::uint32_t ms) {
    const bool came = pc_.keyboard.WaitForKey(ms);
    // The answer is the lowest bit, with the time above it: 250 ms gives 501 with a key and 500
    // without. Widening first keeps the top bit of ms.
    Counted(Tag::WaitForKey, std::uint64_t{ms} << 1 | (came ? 1 : 0));
    return came;
}

int Recorder::ReadKey() {
    const int key = pc_.keyboard.ReadKey();
    // Zigzag keeps a small negative result a small number, -1 becoming 1, so that it still fits a
    // folding key.
    Counted(Tag::ReadKey, Zigzag(key));
    return key;
}

int Recorder::ReadKeyEcho() {
    const int key = pc_.keyboard.ReadKeyEcho();
    Counted(Tag::ReadKeyEcho, Zigzag(key));
    return key;
}

// The system's handler is only remembered, and the PC gets HoldTick in its place. Writing back the
// original handler restores it on the PC, and ticks still held are then dropped by DeliverTicks.
void Recorder::WriteTickVector(platform::TickHandlerFn handler) {
    vector_ = handler;
    pc_.timer.WriteTickVector(handler == original_ ? original_ : &HoldTick);
}

void Recorder::Exit(int status) {
    // The trace is closed first, because the call below does not return and End may still add a
    // closing note.
    End(status);
    ForwardingProcess::Exit(status);
}

bool Recorder::StopRequested() {
    const bool requested = ForwardingProcess::StopRequested();
    Counted(Tag::StopRequested, requested ? 1 : 0);
    return requested;
}

void Recorder::HoldStopRequests() {
    ForwardingProcess::HoldStopRequests();
    Begin(Tag::HoldStopRequests);
    AfterEvent();
}

bool Recorder::StopRequestHeld() {
    const bool held = ForwardingProcess::StopRequestHeld();
    Counted(Tag::StopRequestHeld, held ? 1 : 0);
    return held;
}

void* Recorder::Allocate(std::size_t bytes) {
    void* block = pc_.heap.Allocate(bytes);
    Begin(Tag::Allocate);
    out_.Number(bytes);
    // Only success is kept, not the address, which means nothing in another run.
    out_.Byte(block != nullptr ? 1 : 0);
    AfterEvent();
    return block;
}

std::vector<std::optional<platform::FileStore::Identity>> Recorder::IdentitiesOf(
    std::span<const std::string_view> paths) {
    std::vector<std::optional<Identity>> identities = pc_.files.IdentitiesOf(paths);
    // An event for each path, in their order.
    for (std::size_t i = 0; i < paths.size() && i < identities.size(); ++i) {
        const std::optional<Identity>& identity = identities[i];
        Begin(Tag::IdentityOf);
        out_.Text(paths[i]);
        out_.Byte(identity ? 1 : 0);
        // Device, inode and name are there only after a 1, so a reader must look at that byte
        // first.
        if (identity) {
            out_.Number(identity->device);
            out_.Number(identity->inode);
            out_.Text(identity->name);
        }
        AfterEvent();
    }
    return identities;
}

platform::FileStore::Result Recorder::CheckNewFileTarget(std::string_view path) {
    platform::FileStore::Result result = pc_.files.CheckNewFileTarget(path);
    Begin(Tag::CheckNewFileTarget);
    out_.Text(path);
    out_.Byte(static_cast<std::uint8_t>(result.outcome));
    out_.Text(result.reason);
    AfterEvent();
    return result;
}

platform::FileStore::Result Recorder::CreateNewFile(std::string_view path, std::span<const std::uint8_t> bytes,
                                                    const std::function<bool()>& stopRequested) {
    // Written before the call, unlike most events, because the store may ask about a stop while it
    // works: those questions land between this event and FileCreated. Of the contents only the
    // size is kept.
    Begin(Tag::CreateNewFile);
    out_.Text(path);
    out_.Number(bytes.size());
    const std::function<bool()> asked = [&] {
        Begin(Tag::StopAsked);
        return stopRequested();
    };
    platform::FileStore::Result result = pc_.files.CreateNewFile(path, bytes, asked);
    Begin(Tag::FileCreated);
    out_.Byte(static_cast<std::uint8_t>(result.outcome));
    out_.Text(result.reason);
    AfterEvent();
    return result;
}

platform::FileStore::Result Recorder::ReadWholeFile(std::string_view path, std::size_t maxBytes,
                                                    std::vector<std::uint8_t>& bytes) {
    platform::FileStore::Result result = pc_.files.ReadWholeFile(path, maxBytes, bytes);
    Begin(Tag::ReadWholeFile);
    out_.Text(path);
    out_.Number(maxBytes);
    out_.Byte(static_cast<std::uint8_t>(result.outcome));
    out_.Text(result.reason);
    // The contents themselves go in, so the trace holds what the run read from the file.
    out_.Block(bytes);
    AfterEvent();
    return result;
}

platform::ServiceLog::Check Recorder::CheckExisting(std::string_view path) {
    platform::ServiceLog::Check check = pc_.records->log.CheckExisting(path);
    Begin(Tag::LogCheck);
    out_.Text(path);
    out_.Byte(static_cast<std::uint8_t>(check.found));
    out_.Text(check.reason);
    AfterEvent();
    return check;
}

// The path and the result are recorded; the line and newFile are passed on but leave nothing in
// the trace.
platform::ServiceLog::Result Recorder::Append(std::string_view path, std::string_view line, bool newFile) {
    platform::ServiceLog::Result result = pc_.records->log.Append(path, line, newFile);
    Begin(Tag::LogAppend);
    out_.Text(path);
    out_.Byte(result.done ? 1 : 0);
    out_.Text(result.reason);
    AfterEvent();
    return result;
}

std::int64_t Recorder::UnixSeconds() {
    const std::int64_t seconds = pc_.records->stamp.UnixSeconds();
    Begin(Tag::UnixSeconds);
    out_.Signed(seconds);
    AfterEvent();
    return seconds;
}

platform::RunTrace::Result Recorder::Open(std::string_view path, std::uint64_t budgetBytes) {
    // Asked of the PC's store directly, so this check leaves no event. A failure anywhere before
    // the writer is made leaves no event either, and the buffer goes on gathering.
    const platform::FileStore::Result target = pc_.files.CheckNewFileTarget(path);
    if (target.outcome != platform::FileStore::Outcome::Done) return {false, target.reason};
    path_ = std::string(path);
    // O_EXCL lets the open succeed only if it makes the file, so an existing one is never
    // overwritten.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return {false, std::strerror(errno)};
    // The file's name is on the disk before the run goes on.
    const int folder = ::open(host::FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool named = folder >= 0 && ::fsync(folder) == 0;
    // The reason is taken before the folder is closed, as close may change errno.
    const std::string why = named ? "" : std::strerror(errno);
    if (folder >= 0) ::close(folder);
    if (!named) {
        ::close(fd);
        ::unlink(path_.c_str());
        return {false, why};
    }
    // The writer owns fd from here and closes it in its Close.
    writer_ = std::make_unique<FrameWriter>(fd, budgetBytes);
    Begin(Tag::TraceOpened);
    out_.Text(path);
    AfterEvent();
    return {true, {}};
}

platform::RunTrace::Result Recorder::Flush() {
    platform::RunTrace::Result result{false, "the trace is not open"};
    if (writer_) {
        // The events so far go out before TraceFlushed is written, so that event, which holds the
        // outcome, belongs to the next frame.
        HandOver();
        result = writer_->Sync();
    }
    Begin(Tag::TraceFlushed);
    out_.Byte(result.done ? 1 : 0);
    out_.Text(result.reason);
    AfterEvent();
    return result;
}

platform::RunTrace::Sealed Recorder::Seal(int status) {
    // A repeated call changes nothing and returns the same result; if no file was opened, that is
    // sealed_ as it was constructed.
    End(status);
    return sealed_;
}

}  // namespace trace
