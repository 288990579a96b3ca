// The one line reader of the system: block reads, lines split at the line
// feed or at a width, NUL bytes taken as blanks (and noted).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "platform/system.h"

namespace vx {

// Told by a line reader before it moves or overwrites the bytes of the
// lines it handed out, so that a view kept into them can be copied first.
class LineWatcher {
public:
    virtual void lines_will_move() = 0;

protected:
    ~LineWatcher() = default;
};

class LineReader {
public:
    static constexpr std::size_t kDefaultBlock = 128 * 1024;
    // The most bytes, line feed included, that a width may ask for.
    static constexpr std::size_t kMaxWidth = 65536;

    explicit LineReader(platform::File& source, std::size_t block = kDefaultBlock);

    // The most bytes, line feed included, that form one line (1 to
    // kMaxWidth); a longer line goes on as the next line. Takes effect
    // with the next line.
    void set_width(std::size_t width) { width_ = width == 0 ? 1 : (width > kMaxWidth ? kMaxWidth : width); }
    std::size_t width() const { return width_; }

    // Whether some line was cut at the width since the last call; the
    // flag is cleared by asking.
    bool take_overflow() {
        const bool o = overflow_;
        overflow_ = false;
        return o;
    }

    // The error number of a read that failed; 0 when none did. A failed
    // read ends the input as its end would.
    int read_error() const { return read_error_; }

    // Whether a NUL byte was read (and handed out as a blank) from the
    // current source.
    bool nul_read() const { return nul_read_; }

    // The watcher told before the buffered lines move; null for none.
    void set_watcher(LineWatcher* watcher) { watcher_ = watcher; }

    // Starts reading another source with the same buffer, so that a run
    // over many files allocates its buffer once.
    void reset(platform::File& source);

    // The next line, its line feed included when one was read; the view is
    // valid until the next call. false when the input was already at its end.
    bool next(std::string_view& line) {
        // The common case in line: a whole line is buffered.
        const std::size_t avail = end_ - begin_;
        const std::size_t scan = avail < width_ ? avail : width_;
        const char* start = buf_ + begin_;
        if (const void* nl = std::memchr(start, '\n', scan)) {
            const std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
            if (len == width_) overflow_ = true;
            line = std::string_view(start, len);
            begin_ += len;
            column_ = 0;
            return true;
        }
        return next_slow(line);
    }

    // For a run that changes no line: the rest of the input in large spans,
    // exactly the bytes next() would hand out line by line, with the same
    // width bookkeeping. false at the end. The bytes are the caller's to
    // change until the next call (a run that maps bytes does so in place).
    bool next_span(std::span<char>& span);

    // For a search over whole blocks: the bytes buffered from the current
    // position on (a block is read first when none are), empty at the end.
    // The view may end inside a line and is valid until the next call.
    std::string_view peek();

    // Passes over the first n bytes of what peek() gave; they must end with
    // a line feed. The width bookkeeping is the same as for reading them.
    void skip(std::size_t n);

private:
    // Where every block is read to: the offset of the first byte after the
    // room for the longest line, page-aligned within buf_.
    static constexpr std::size_t kReadPoint = kMaxWidth;

    bool refill();
    bool next_slow(std::string_view& line);
    void note_span_width(const char* p, std::size_t n);

    platform::File* source_;
    LineWatcher* watcher_ = nullptr;
    std::size_t block_;
    std::unique_ptr<char[]> storage_;  // not zeroed: only bytes read are ever looked at
    char* buf_ = nullptr;  // page-aligned start within storage_
    std::size_t size_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::size_t column_ = 0;  // bytes of the current line already handed out by next_span
    std::size_t width_ = 21844;
    bool overflow_ = false;
    int read_error_ = 0;
    bool nul_read_ = false;
};

}  // namespace vx
