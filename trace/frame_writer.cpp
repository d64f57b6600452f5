/*
 * Turns buffers of trace events into zstd frames and appends them to one file, keeping a running
 * SHA-256 of the bytes it holds. The run's thread queues a frame and goes on; the writer's thread
 * takes frames in order and packs and writes them with the mutex free. The first failure sticks:
 * later frames are taken off the queue and dropped, so that a waiting Sync still returns. Close
 * comes last and once, since it joins the thread and closes the file.
 */
#include "trace/frame_writer.h"

#include <sodium.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/host/signal_free_thread.h"

namespace trace {

namespace {

// Fast enough to keep up with the drive's dialogue on a slow PC, and a
// whole upgrade still comes to well under 2 MiB.
constexpr int kCompressionLevel = 3;
// How long what the run did may stay in memory only.
constexpr std::chrono::seconds kLongestWait{1};

// The hash state lives in plain bytes, sized in the constructor, so that the header needs no
// libsodium type.
crypto_hash_sha256_state& State(std::vector<std::uint8_t>& storage) {
    return *reinterpret_cast<crypto_hash_sha256_state*>(storage.data());
}

std::string Hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace

FrameWriter::FrameWriter(int fd, std::uint64_t budgetBytes)
    : fd_(fd), budgetBytes_(budgetBytes), digestState_(sizeof(crypto_hash_sha256_state)) {
    crypto_hash_sha256_init(&State(digestState_));
    // Started last: the thread may use the members at once, the digest's state included.
    thread_ = host::StartSignalFreeThread([this] { Run(); });
}

FrameWriter::~FrameWriter() {
    if (thread_.joinable()) Close();
}

void FrameWriter::Hand(std::vector<std::uint8_t> contents, std::uint64_t firstEvent) {
    wanted_.store(false, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({std::move(contents), firstEvent});
    }
    work_.notify_one();
}

platform::RunTrace::Result FrameWriter::Sync() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: the frame taken out last may still be on its way to the disk,
    // which busy_ tells.
    written_.wait(lock, [this] { return queue_.empty() && !busy_; });
    if (failed_) return {false, reason_};
    return {true, {}};
}

platform::RunTrace::Sealed FrameWriter::Close() {
    Sync();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    work_.notify_one();
    thread_.join();
    platform::RunTrace::Sealed sealed;
    sealed.made = true;
    sealed.bytes = bytes_;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&State(digestState_), digest);
    sealed.sha256 = Hex(digest, sizeof digest);
    // A failed close puts the stop at event 0, unless a frame failed earlier: then that frame's
    // event and reason stand.
    if (::close(fd_) != 0 && !failed_) {
        failed_ = true;
        reason_ = std::strerror(errno);
        stopsAt_ = 0;
    }
    if (failed_) sealed.stopsAtEvent = stopsAt_;
    return sealed;
}

void FrameWriter::Run() {
    // Each frame carries its contents' checksum: a damaged trace is told
    // from a whole one.
    context_ = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, kCompressionLevel);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1);
    RunFrames();
    ZSTD_freeCCtx(context_);
}

void FrameWriter::RunFrames() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!work_.wait_for(lock, kLongestWait, [this] { return !queue_.empty() || closing_; })) {
            wanted_.store(true, std::memory_order_relaxed);
            continue;
        }
        // With nothing queued only closing_ can have ended the wait, so frames handed over before
        // Close are dealt with first.
        if (queue_.empty()) return;
        Frame frame = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        if (!failed_ && !WriteFrame(frame)) {
            failed_ = true;
            stopsAt_ = frame.firstEvent;
            // What reached the disk of this frame goes: the file ends at its
            // last whole frame, as the end record's size and digest say.
            if (::ftruncate(fd_, static_cast<off_t>(bytes_)) != 0) reason_ += std::string("; ") + std::strerror(errno);
        }
        lock.lock();
        busy_ = false;
        if (queue_.empty()) written_.notify_all();
    }
}

bool FrameWriter::WriteFrame(const Frame& frame) {
    std::vector<std::uint8_t> packed(ZSTD_compressBound(frame.contents.size()));
    const std::size_t size =
        ZSTD_compress2(context_, packed.data(), packed.size(), frame.contents.data(), frame.contents.size());
    if (ZSTD_isError(size)) {
        reason_ = ZSTD_getErrorName(size);
        return false;
    }
    // A frame that just reaches the budget fits: with 2048 bytes allowed and 1500 written, 548
    // more pass and 549 do not.
    if (budgetBytes_ != 0 && bytes_ + size > budgetBytes_) {
        reason_ = "it would grow past its budget of " + std::to_string(budgetBytes_ / 1024) + " KiB (--trace-budget)";
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd_, packed.data() + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, or the loop could go round forever.
        if (wrote <= 0) {
            reason_ = wrote < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fdatasync(fd_) != 0) {
        reason_ = std::strerror(errno);
        return false;
    }
    // Digest and length take the frame in only once it is flushed, so that after a failure
    // RunFrames can cut the file back to bytes_.
    crypto_hash_sha256_update(&State(digestState_), packed.data(), size);
    bytes_ += size;
    return true;
}

}  // namespace trace
