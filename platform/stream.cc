// Buffered output streams, the list of live streams, the installed system.
#include "platform/stream.h"

#include <mutex>

namespace vx::platform {

namespace {

// Head of a doubly linked list, newest stream first; the guard covers it and the prev_ and next_
// links of its members.
Stream* live_streams = nullptr;
std::mutex live_streams_guard;
SystemScope* innermost = nullptr;

// Messages are short: a small buffer, flushed after every write.
constexpr std::size_t kMessageBuffer = 4096;

}  // namespace

Stream::Stream(File& file, std::string name, bool autoflush)
    : file_(&file), name_(std::move(name)), autoflush_(autoflush), capacity_(autoflush ? kMessageBuffer : kBuffer) {
    const std::lock_guard<std::mutex> guard(live_streams_guard);
    next_ = live_streams;
    if (next_) next_->prev_ = this;
    live_streams = this;
}

Stream::Stream(File& file, std::string name, Unlisted)
    : file_(&file), name_(std::move(name)), autoflush_(true), capacity_(kMessageBuffer), listed_(false) {}

Stream::Stream(std::unique_ptr<File> file, std::string name, bool autoflush)
    : Stream(*file, std::move(name), autoflush) {
    // The delegated constructor bound file_ to the same object; moving the pointer changes its
    // owner, not its address.
    owned_ = std::move(file);
}

Stream::~Stream() {
    // Drained while still listed and before the members go, since owned_ may hold the file being
    // written to.
    drain();
    if (!listed_) return;
    const std::lock_guard<std::mutex> guard(live_streams_guard);
    if (prev_) prev_->next_ = next_;
    else live_streams = next_;
    if (next_) next_->prev_ = prev_;
}

void Stream::write_all(const char* p, std::size_t n) {
    if (error_ != 0) return;
    error_ = platform::write_all(*file_, std::string_view(p, n));
    if (error_ == 0) written_ += n;
}

void Stream::write_slow(std::string_view s) {
    // size_ is 0 until the buffer exists, so even an empty first write lands here; the repeated
    // write then sees the real size.
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
        size_ = capacity_;
        write(s);
        return;
    }
    drain();
    // Equality goes straight to the file too, which keeps used_ below size_: with 4096, a write of
    // 4095 bytes is copied, one of 4096 is not.
    if (s.size() >= size_) {
        write_all(s.data(), s.size());
        return;
    }
    std::memcpy(buffer_.get(), s.data(), s.size());
    used_ = s.size();
    if (autoflush_) drain();
}

void Stream::write_number(long v) {
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    // Negated as unsigned, because the lowest long has no positive counterpart. For -42, u is 42,
    // the digits go in as 2, then 4, then the sign in front.
    unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) *--p = '-';
    write(p, static_cast<std::size_t>(end - p));
}

void Stream::drain() {
    if (used_ > 0) {
        const std::size_t n = used_;
        // Reset before the write, so the buffer is empty afterwards even when the write fails and
        // its bytes are dropped.
        used_ = 0;
        write_all(buffer_.get(), n);
    }
}

bool Stream::flush() {
    drain();
    file_->flush_requested();
    return error_ == 0;
}

void flush_all_streams() {
    // Held through every flush: making or ending a listed stream on this thread meanwhile would
    // deadlock.
    const std::lock_guard<std::mutex> guard(live_streams_guard);
    for (Stream* s = live_streams; s; s = s->next_) s->flush();
}

SystemScope::SystemScope(System& system)
    : system_(&system),
      outer_(innermost),
      output_(system.standard_file(StandardFile::output), "standard output"),
      error_(system.standard_file(StandardFile::error), "standard error", true) {
    innermost = this;
}

// The outer scope is current again before error_ and then output_ are destroyed; their last drain
// still uses this scope's files, so the system must outlive it.
SystemScope::~SystemScope() { innermost = outer_; }

System& installed_system() { return *innermost->system_; }
Stream& standard_output() { return innermost->output_; }
Stream& standard_error() { return innermost->error_; }
File& standard_input() { return installed_system().standard_file(StandardFile::input); }

}  // namespace vx::platform
