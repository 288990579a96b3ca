// Byte streams over file descriptors: block reads, buffered writes, and the
// three standard streams. Bytes pass unchanged; there is no text mode.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx::platform {

// Anything that hands out bytes in blocks; the line reader reads from it.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes into buf: the count read, 0 at the end, or the
    // negated error number when the read failed.
    virtual long read_block(char* buf, std::size_t n) = 0;
};

// An open file descriptor with an output buffer. Owns the descriptor and
// closes it when destroyed, except for the standard streams.
class Stream : public ByteSource {
public:
    enum class Mode { read, write, append };

    // Opens a file; nullptr when it does not open. A directory never opens
    // for reading, although the system would allow it.
    static std::unique_ptr<Stream> open(const std::string& name, Mode mode);

    Stream(int fd, bool owned, bool autoflush);
    ~Stream() override;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    long read_block(char* buf, std::size_t n) override;

    void write(std::string_view s) {
        if (s.size() < out_.size() - used_) {
            if (!s.empty()) std::memcpy(out_.data() + used_, s.data(), s.size());
            used_ += s.size();
            if (autoflush_) flush();
        } else {
            write_slow(s);
        }
    }
    void write(const char* p, std::size_t n) { write(std::string_view(p, n)); }
    void put(char c) { write(std::string_view(&c, 1)); }
    void write_number(long v);

    // Writes what is buffered; false when a write failed (now or earlier).
    bool flush();
    bool failed() const { return failed_; }
    int fd() const { return fd_; }
    bool is_standard() const { return !owned_; }

private:
    void write_slow(std::string_view s);
    bool write_all(const char* p, std::size_t n);

    int fd_;
    bool owned_;
    bool autoflush_;
    bool failed_ = false;
    std::vector<char> out_;
    std::size_t used_ = 0;
};

Stream& standard_input();
Stream& standard_output();
Stream& standard_error();

// Flushes standard output and standard error.
void flush_standard_streams();

}  // namespace vx::platform
