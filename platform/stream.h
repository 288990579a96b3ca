// Buffered output streams over the system's files, and the installed
// system: the standard streams of the process and its fatal exits.
// Bytes pass unchanged; there is no text mode.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace vx::platform {

// Writes through a buffer to a file: one call of the file per block, not
// per line. The first failed write is kept (its error number) and every
// later write is dropped, so a full disk or a closed pipe costs nothing
// more and is reported once, by name. Owns the file when given one.
class Stream {
public:
    // Large enough that a run with no stage switched on moves big blocks.
    static constexpr std::size_t kBuffer = 128 * 1024;

    // name is how messages call it ("standard output", a file name).
    Stream(File& file, std::string name, bool autoflush = false);
    Stream(std::unique_ptr<File> file, std::string name, bool autoflush = false);
    // A stream that writes each write at once and is on no list: it never
    // holds bytes a fatal exit could lose, and comes and goes without the
    // list's lock (the many short-lived streams of a run over many inputs).
    struct Unlisted {};
    Stream(File& file, std::string name, Unlisted);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void write(std::string_view s) {
        if (s.size() < size_ - used_) {
            if (!s.empty()) std::memcpy(buffer_.get() + used_, s.data(), s.size());
            used_ += s.size();
            if (autoflush_) drain();
        } else {
            write_slow(s);
        }
    }
    void write(const char* p, std::size_t n) { write(std::string_view(p, n)); }
    // The first n (at most 16) of 16 readable bytes: with room, all 16 are
    // copied at once (a fixed-size copy needs no call) and n of them count.
    void write_short(const char (&bytes)[16], std::size_t n) {
        if (size_ - used_ > 16 && !autoflush_) {
            std::memcpy(buffer_.get() + used_, bytes, 16);
            used_ += n;
        } else {
            write(bytes, n);
        }
    }
    void put(char c) { write(std::string_view(&c, 1)); }
    void write_number(long v);

    // Writes what is buffered, and tells the file so (File::flush_requested);
    // false when a write failed (now or earlier).
    bool flush();

    bool failed() const { return error_ != 0; }
    // How many bytes went to the file (what is still buffered not counted).
    std::uint64_t bytes_written() const { return written_; }
    // The error number of the first failed write; 0 when none failed.
    int error() const { return error_; }

    // true the first time it is asked after a write failed: the failure is
    // reported once, however many runs wrote to the stream.
    bool take_failure_report() {
        if (!failed() || reported_) return false;
        reported_ = true;
        return true;
    }

    // Writes what is buffered and starts again as a stream just made:
    // no failure kept or reported. The buffer stays for the next writes.
    void start_again() {
        drain();
        written_ = 0;
        error_ = 0;
        reported_ = false;
    }

    const std::string& name() const { return name_; }
    File& file() { return *file_; }
    bool is_terminal() { return file_->is_terminal(); }

private:
    void write_slow(std::string_view s);
    void write_all(const char* p, std::size_t n);
    // Writes what is buffered, because the buffer is full or the stream
    // writes at once or ends, not because a flush was asked for.
    void drain();

    std::unique_ptr<File> owned_;
    File* file_;
    std::string name_;
    bool autoflush_;
    // Made at the first write, so that a stream never written to (the
    // outer scope's, a side stream) costs no allocation.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t size_ = 0;  // capacity_ once the buffer is made
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
    int error_ = 0;
    bool reported_ = false;
    bool listed_ = true;
    // Every live stream is on one list, so that a fatal exit can flush them;
    // streams come and go on any thread, the list is guarded.
    Stream* prev_ = nullptr;
    Stream* next_ = nullptr;
    friend void flush_all_streams();
};

// Flushes every live stream: the fatal exits call it before they end the
// process, so that no output already made is lost. No other thread may be
// writing to a stream meanwhile.
void flush_all_streams();

// Makes a system the one the process runs on, for as long as the scope
// lives: the standard streams write to its standard files and the fatal
// exits end the process through it. Scopes nest; the innermost counts.
class SystemScope {
public:
    explicit SystemScope(System& system);
    ~SystemScope();
    SystemScope(const SystemScope&) = delete;
    SystemScope& operator=(const SystemScope&) = delete;

private:
    System* system_;
    SystemScope* outer_;
    Stream output_;
    Stream error_;
    friend System& installed_system();
    friend Stream& standard_output();
    friend Stream& standard_error();
};

// The system of the innermost scope. Only valid inside one.
System& installed_system();

Stream& standard_output();
// Messages appear at once, in order with what the program does next.
Stream& standard_error();
File& standard_input();

// A message written on standard error, its parts one after another.
inline void say(std::initializer_list<std::string_view> parts) {
    Stream& err = standard_error();
    for (std::string_view p : parts) err.write(p);
}

}  // namespace vx::platform
