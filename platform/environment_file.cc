// The environment file over flock, mkostemp, fsync and rename.
#include "platform/environment_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::platform {

namespace {

// The file a name reaches, with symbolic links resolved as far as they
// exist; the name itself when the system cannot say.
std::string resolve(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec || p.empty() ? path : p.string();
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return 0;
}

// A temporary file that is removed again unless it was kept (renamed).
class PendingFile {
public:
    explicit PendingFile(const std::string& name) : name_(name) {}
    ~PendingFile() {
        if (!kept_) ::unlink(name_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    void keep() { kept_ = true; }

private:
    const std::string& name_;
    bool kept_ = false;
};

// Makes a rename in the directory of name last over a crash of the whole
// system. The new block is in place already when this fails, so a failure
// here is not reported.
void sync_directory_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// Reading blocks of this size keeps a large limit from costing memory
// before the file is known to be that large.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

void Descriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int Descriptor::close() {
    if (fd_ < 0) return 0;
    return ::close(release()) == 0 ? 0 : errno;
}

std::string EnvironmentFile::target() const { return locked() ? locked_target_ : resolve(path_); }

int EnvironmentFile::lock() {
    if (locked()) return 0;
    const std::string target = resolve(path_);
    const std::string name = target + ".lock";
    for (;;) {
        // O_NONBLOCK: a pipe in the lock file's place must not hang the open.
        Descriptor fd(::open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
        if (!fd) return errno;
        struct stat held;
        if (fstat(fd.get(), &held) != 0) return errno;
        if (!S_ISREG(held.st_mode)) return EINVAL;
        while (flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) return errno;
        }
        // Should someone have removed or replaced the lock file while this
        // process waited, the lock on the old inode keeps nobody out: take
        // the one the name reaches now instead.
        struct stat now;
        if (::stat(name.c_str(), &now) != 0) {
            if (errno != ENOENT) return errno;
            continue;
        }
        if (now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            lock_ = std::move(fd);
            locked_target_ = target;
            return 0;
        }
    }
}

int EnvironmentFile::read(std::string& bytes, std::size_t limit) const {
    bytes.clear();
    const std::string name = target();
    Descriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return errno == ENOENT ? 0 : errno;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    while (bytes.size() < limit) {
        const std::size_t have = bytes.size();
        const std::size_t want = std::min(limit - have, kReadChunk);
        bytes.resize(have + want);
        const ssize_t r = ::read(fd.get(), bytes.data() + have, want);
        if (r < 0) {
            const int e = errno;
            bytes.resize(have);
            if (e == EINTR) continue;
            bytes.clear();
            return e;
        }
        bytes.resize(have + static_cast<std::size_t>(r));
        if (r == 0) break;
    }
    return 0;
}

int EnvironmentFile::replace(std::string_view bytes) {
    if (!locked()) return ENOLCK;
    std::string temp = locked_target_ + ".tmp.XXXXXX";
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return errno;
    PendingFile pending(temp);
    struct stat old;
    if (::stat(locked_target_.c_str(), &old) == 0 && fchmod(fd.get(), old.st_mode & 07777) != 0) return errno;
    if (const int e = write_all(fd.get(), bytes)) return e;
    if (::fsync(fd.get()) != 0) return errno;
    if (const int e = fd.close()) return e;
    if (::rename(temp.c_str(), locked_target_.c_str()) != 0) return errno;
    pending.keep();
    sync_directory_of(locked_target_);
    return 0;
}

}  // namespace vx::platform
