// The file that stands in for the command interpreter's environment block:
// read it, and replace it whole under an exclusive lock, so that runs at the
// same moment never lose each other's changes and a crash never halves it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vx::platform {

// An owned file descriptor, closed when destroyed; -1 holds none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held, if any, and holds fd instead.
    void reset(int fd = -1);
    // Closes now: 0, or the errno value of a failed close (which after a
    // write can be the first sign that the data did not reach the disk).
    int close();

private:
    int fd_ = -1;
};

// One environment file, named as the user gave it. Symbolic links are
// followed, so a link to the block stays a link and its target changes.
//
// Writers take an exclusive flock on a lock file beside it (the name with
// ".lock" appended). That file is never renamed or removed by a writer, so
// a process that waited for the lock holds the same inode as the one it
// waited behind; the block file itself is replaced by rename and could not
// serve as the lock. Every result is 0 or an errno value.
class EnvironmentFile {
public:
    explicit EnvironmentFile(std::string path) : path_(std::move(path)) {}

    // Takes the lock, waiting while another process holds it. Holding it
    // already is not an error.
    int lock();
    void unlock() { lock_.reset(); }
    bool locked() const { return static_cast<bool>(lock_); }

    // The file's contents, at most limit bytes. A missing file reads as
    // empty; a name that reaches a directory, a device or a pipe gives
    // EISDIR or EINVAL. Needs no lock: a replacement is never seen half done.
    int read(std::string& bytes, std::size_t limit) const;

    // Makes bytes the file's whole contents in one step: a temporary file in
    // the same directory is written, synced and renamed over the old name.
    // An existing file's permission bits carry over; a new file is private
    // to its owner (0600). Only while locked (ENOLCK otherwise). On failure
    // the old file stays as it was and the temporary file is removed.
    int replace(std::string_view bytes);

    const std::string& path() const { return path_; }

private:
    std::string target() const;

    std::string path_;
    std::string locked_target_;  // the file the lock was taken for
    Descriptor lock_;
};

}  // namespace vx::platform
