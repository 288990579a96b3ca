// Byte streams over file descriptors: block reads, buffered writes.
#include "platform/stream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::platform {

namespace {
// Large enough that a run with no stage switched on moves big blocks.
constexpr std::size_t kOutputBuffer = 128 * 1024;
}  // namespace

std::unique_ptr<Stream> Stream::open(const std::string& name, Mode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::read: flags |= O_RDONLY; break;
        case Mode::write: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case Mode::append: flags |= O_RDWR | O_CREAT | O_APPEND; break;
    }
    int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    if (mode == Mode::read) {
        struct stat st;
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<Stream>(fd, true, false);
}

Stream::Stream(int fd, bool owned, bool autoflush) : fd_(fd), owned_(owned), autoflush_(autoflush) {
    out_.resize(autoflush ? 4096 : kOutputBuffer);
}

Stream::~Stream() {
    flush();
    if (owned_) ::close(fd_);
}

long Stream::read_block(char* buf, std::size_t n) {
    for (;;) {
        ssize_t r = ::read(fd_, buf, n);
        if (r >= 0) return static_cast<long>(r);
        if (errno != EINTR) return -errno;
    }
}

bool Stream::write_all(const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void Stream::write_slow(std::string_view s) {
    flush();
    if (s.size() >= out_.size()) {
        write_all(s.data(), s.size());
        return;
    }
    std::memcpy(out_.data(), s.data(), s.size());
    used_ = s.size();
    if (autoflush_) flush();
}

void Stream::write_number(long v) {
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) *--p = '-';
    write(p, static_cast<std::size_t>(end - p));
}

bool Stream::flush() {
    if (used_ > 0) {
        std::size_t n = used_;
        used_ = 0;
        write_all(out_.data(), n);
    }
    return !failed_;
}

Stream& standard_input() {
    static Stream s(0, false, false);
    return s;
}

Stream& standard_output() {
    static Stream s(1, false, false);
    return s;
}

Stream& standard_error() {
    // Messages appear at once, in order with what the program does next.
    static Stream s(2, false, true);
    return s;
}

void flush_standard_streams() {
    standard_output().flush();
    standard_error().flush();
}

}  // namespace vx::platform
