// The line reader: block reads into one buffer, lines found with memchr.
#include "files/line_reader.h"

#include <cstdint>
#include <cstring>

namespace vx {

namespace {
constexpr std::size_t kPage = 4096;
}  // namespace

// The kernel copies a read into a page-aligned address several times
// faster than into one a few bytes past a page boundary, so every read goes
// to the same page-aligned point, kReadPoint, and the unfinished line of
// the last block is moved to just before it. In front of that point there
// is room for the longest line (kMaxWidth, a whole number of pages).
LineReader::LineReader(platform::File& source, std::size_t block)
    : source_(&source), block_(block == 0 ? 1 : block) {
    static_assert(kMaxWidth % kPage == 0);
    size_ = kMaxWidth + block_;
    storage_ = std::make_unique_for_overwrite<char[]>(size_ + kPage);
    const auto addr = reinterpret_cast<std::uintptr_t>(storage_.get());
    buf_ = storage_.get() + ((kPage - addr % kPage) % kPage);
    begin_ = end_ = kReadPoint;
}

void LineReader::reset(platform::File& source) {
    source_ = &source;
    begin_ = end_ = kReadPoint;
    eof_ = false;
    column_ = 0;
    read_error_ = 0;
    nul_read_ = false;
}

bool LineReader::refill() {
    if (eof_) return false;
    if (watcher_) watcher_->lines_will_move();
    const std::size_t rest = end_ - begin_;
    // A long unfinished line that a short read (a pipe, a terminal) left
    // with room behind it is read on in place, so that a line arriving in
    // small pieces is not moved again for every piece. Otherwise the rest,
    // shorter than the width and so at most kMaxWidth, goes in front of
    // the read point.
    if (rest < kPage || size_ - end_ < (block_ < kPage ? block_ : kPage)) {
        if (rest > 0) std::memmove(buf_ + kReadPoint - rest, buf_ + begin_, rest);
        begin_ = kReadPoint - rest;
        end_ = kReadPoint;
    }
    long n = source_->read(buf_ + end_, size_ - end_);
    if (n <= 0) {
        if (n < 0) read_error_ = static_cast<int>(-n);
        eof_ = true;
        return false;
    }
    // A NUL byte is taken as a blank, so every line is a proper C string too.
    char* p = buf_ + end_;
    char* stop = p + n;
    while ((p = static_cast<char*>(std::memchr(p, '\0', static_cast<std::size_t>(stop - p))))) {
        *p++ = ' ';
        nul_read_ = true;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
}

// next() when no whole line is buffered: a line cut at the width, a read,
// the last line without a line feed, the end.
bool LineReader::next_slow(std::string_view& line) {
    for (;;) {
        const std::size_t avail = end_ - begin_;
        const std::size_t limit = width_;
        const std::size_t scan = avail < limit ? avail : limit;
        const char* start = buf_ + begin_;
        std::size_t len = 0;
        if (const char* nl = static_cast<const char*>(std::memchr(start, '\n', scan))) {
            len = static_cast<std::size_t>(nl - start) + 1;
            if (len == limit) overflow_ = true;
        } else if (avail >= limit) {
            len = limit;
            overflow_ = true;
        } else if (!eof_) {
            // Reading more may move the buffered bytes: look again.
            refill();
            continue;
        } else {
            if (avail == 0) return false;
            len = avail;
        }
        line = std::string_view(start, len);
        begin_ += len;
        column_ = 0;
        return true;
    }
}

// Follows the line boundaries next() would draw inside a span and notes
// an overflow when one of them is a cut at the width. Short lines cost
// nothing: each step jumps to the last line feed within one width.
void LineReader::note_span_width(const char* p, std::size_t n) {
    const std::size_t limit = width_;
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t allowed = limit - column_;
        const std::size_t window = (n - pos) < allowed ? (n - pos) : allowed;
        const char* w = p + pos;
        const char* last = static_cast<const char*>(memrchr(w, '\n', window));
        if (last) {
            const std::size_t e = static_cast<std::size_t>(last - w);
            // Only a line whose one line feed is the width-th byte reaches it.
            if (e + 1 == allowed && !std::memchr(w, '\n', e)) overflow_ = true;
            pos += e + 1;
            column_ = 0;
        } else if (window == allowed) {
            overflow_ = true;
            pos += window;
            column_ = 0;
        } else {
            column_ += window;
            pos += window;
        }
    }
}

bool LineReader::next_span(std::span<char>& span) {
    if (begin_ == end_ && !refill()) return false;
    char* start = buf_ + begin_;
    const std::size_t n = end_ - begin_;
    note_span_width(start, n);
    span = std::span<char>(start, n);
    begin_ = end_;
    return true;
}

std::string_view LineReader::peek() {
    if (begin_ == end_ && !refill()) return {};
    return std::string_view(buf_ + begin_, end_ - begin_);
}

void LineReader::skip(std::size_t n) {
    column_ = 0;
    note_span_width(buf_ + begin_, n);
    begin_ += n;
    column_ = 0;
}

}  // namespace vx
