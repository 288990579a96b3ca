// Files over descriptors, directory listings over opendir/readdir, open
// directories that names are opened relative to (openat), names over stat,
// rename and mkstemp, and the end of the process.
#include "platform/linux_system.h"

#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

extern char** environ;

namespace vx::platform {

namespace {

// The system wants a NUL-terminated name. A name with a NUL byte inside
// cannot exist, so it is refused instead of being cut to another name.
bool c_name(std::string_view name, std::string& out) {
    if (name.find('\0') != std::string_view::npos) return false;
    out.assign(name.data(), name.size());
    return true;
}

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

FileStatus status_of(const struct stat& st) {
    FileStatus s;
    s.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    s.kind = S_ISREG(st.st_mode)   ? FileKind::regular
             : S_ISDIR(st.st_mode) ? FileKind::directory
             : S_ISLNK(st.st_mode) ? FileKind::link
                                   : FileKind::other;
    s.mode = static_cast<unsigned>(st.st_mode & 07777);
    s.owner = static_cast<std::uint32_t>(st.st_uid);
    s.group = static_cast<std::uint32_t>(st.st_gid);
    s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    s.modified_ns = nanoseconds(st.st_mtim);
    s.changed_ns = nanoseconds(st.st_ctim);
    return s;
}

// What a regular file opened for reading was when it opened: its size, so
// that a read which comes up short exactly there is known to have met the
// end without a read more to find it, and whether it still has the
// O_NONBLOCK it was opened with (which a regular file ignores).
struct OpenedForReading {
    std::uint64_t size = 0;
    bool nonblocking = false;
};

class LinuxFile final : public File {
public:
    LinuxFile(int fd, bool owned, std::optional<FileIdentity> identity = std::nullopt,
              std::optional<OpenedForReading> opened = std::nullopt)
        : fd_(fd), owned_(owned), identity_(identity) {
        if (opened) {
            size_at_open_ = static_cast<std::int64_t>(opened->size);
            nonblocking_ = opened->nonblocking;
        }
    }
    ~LinuxFile() override {
        if (owned_) ::close(fd_);
    }
    LinuxFile(const LinuxFile&) = delete;
    LinuxFile& operator=(const LinuxFile&) = delete;

    long read(char* buf, std::size_t n) override {
        if (end_met_) {
            // The read before came up short at the size the file had when
            // it opened: the end was there. This read is the one that would
            // have found it; the next goes to the file again.
            end_met_ = false;
            return 0;
        }
        for (;;) {
            const ssize_t r = ::read(fd_, buf, n);
            if (r >= 0) {
                if (size_at_open_ >= 0) {
                    read_so_far_ += r;
                    if (static_cast<std::size_t>(r) < n && read_so_far_ == size_at_open_ && r > 0) {
                        end_met_ = true;
                        size_at_open_ = -1;
                    }
                }
                return static_cast<long>(r);
            }
            if (errno == EAGAIN && nonblocking_) {
                // A file system that heeds O_NONBLOCK on a regular file
                // gets the read that waits.
                nonblocking_ = false;
                ::fcntl(fd_, F_SETFL, 0);
                continue;
            }
            if (errno != EINTR) return -errno;
        }
    }

    long write(const char* p, std::size_t n) override {
        size_at_open_ = -1;
        for (;;) {
            const ssize_t w = ::write(fd_, p, n);
            if (w >= 0) return static_cast<long>(w);
            if (errno != EINTR) return -errno;
        }
    }

    std::optional<FileStatus> status() override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return std::nullopt;
        return status_of(st);
    }

    std::optional<FileIdentity> identity() override { return identity_ ? identity_ : File::identity(); }

    bool is_terminal() override { return ::isatty(fd_) == 1; }

    int sync() override { return ::fsync(fd_) == 0 ? 0 : -errno; }

    int set_mode(unsigned mode) override { return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : -errno; }

    int lock_exclusive() override {
        for (;;) {
            if (::flock(fd_, LOCK_EX) == 0) return 0;
            if (errno != EINTR) return -errno;
        }
    }

    int try_lock_exclusive() override {
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
            if (errno == EWOULDBLOCK) return -EWOULDBLOCK;
            if (errno != EINTR) return -errno;
        }
    }

    int set_owner(std::uint32_t owner, std::uint32_t group) override {
        return ::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? 0 : -errno;
    }

    int seek_to_start() override {
        size_at_open_ = -1;
        end_met_ = false;
        return ::lseek(fd_, 0, SEEK_SET) == 0 ? 0 : -errno;
    }

    int truncate(std::uint64_t size) override {
        size_at_open_ = -1;
        end_met_ = false;
        for (;;) {
            if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return 0;
            if (errno != EINTR) return -errno;
        }
    }

private:
    int fd_;
    bool owned_;
    std::optional<FileIdentity> identity_;  // as it opened, when it was looked at then
    // Bytes read from the start while the size it opened with is trusted;
    // that size, -1 once it no longer counts (or was never known).
    std::int64_t read_so_far_ = 0;
    std::int64_t size_at_open_ = -1;
    bool end_met_ = false;      // the next read is at the end the size told of
    bool nonblocking_ = false;  // still open with O_NONBLOCK
};

class LinuxListing final : public DirectoryListing {
public:
    LinuxListing(DIR* dir, FileIdentity id) : dir_(dir), identity_(id) {}
    ~LinuxListing() override { closedir(dir_); }
    LinuxListing(const LinuxListing&) = delete;
    LinuxListing& operator=(const LinuxListing&) = delete;

    bool next(std::string_view& name, EntryKind& kind) override {
        for (;;) {
            errno = 0;
            struct dirent* e = readdir(dir_);
            if (!e) {
                if (errno != 0) failed_ = true;
                return false;
            }
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            name = std::string_view(n);
            switch (e->d_type) {
                case DT_REG: kind = EntryKind::regular; break;
                case DT_DIR: kind = EntryKind::directory; break;
                case DT_FIFO:
                case DT_CHR:
                case DT_BLK:
                case DT_SOCK: kind = EntryKind::other; break;
                default: kind = EntryKind::unknown; break;
            }
            return true;
        }
    }
    bool failed() const override { return failed_; }
    FileIdentity identity() const override { return identity_; }

private:
    DIR* dir_;
    FileIdentity identity_;
    bool failed_ = false;
};

class LinuxDirectory final : public Directory {
public:
    LinuxDirectory(int fd, FileIdentity id) : fd_(fd), identity_(id) {}
    ~LinuxDirectory() override { ::close(fd_); }
    LinuxDirectory(const LinuxDirectory&) = delete;
    LinuxDirectory& operator=(const LinuxDirectory&) = delete;

    FileIdentity identity() const override { return identity_; }
    int descriptor() const { return fd_; }

private:
    int fd_;
    FileIdentity identity_;
};

// Every directory handed to this system was opened by it.
int descriptor_of(Directory* directory) {
    return directory ? static_cast<LinuxDirectory*>(directory)->descriptor() : AT_FDCWD;
}

// A descriptor closed when the scope ends, unless it was handed on.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    ~OwnedDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// openat, again when a signal interrupted it.
int open_retrying(int at, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(at, name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A directory descriptor opened by a name relative to another one.
OwnedDescriptor open_directory_descriptor(int at, const char* name) {
    int fd;
    do {
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return OwnedDescriptor(fd);
}

// The listing over a directory descriptor, which it takes; none when the
// directory cannot be read.
std::unique_ptr<DirectoryListing> listing_of(OwnedDescriptor& fd, FileIdentity identity) {
    DIR* d = fdopendir(fd.get());
    if (!d) return nullptr;
    fd.release();
    return std::make_unique<LinuxListing>(d, identity);
}

}  // namespace

// A standard file the process was started without (2>&-) would be the
// first descriptor a later open returns: an output file opened then would
// take standard error's messages into its text. Each missing one is held
// by /dev/null opened the other way round, so that every read or write on
// it still fails with EBADF, as on a closed descriptor.
static void hold_closed_standard_files() {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

LinuxSystem::LinuxSystem() {
    hold_closed_standard_files();
    for (int fd = 0; fd < 3; ++fd) standard_[fd] = std::make_unique<LinuxFile>(fd, false);
}

LinuxSystem::~LinuxSystem() = default;

std::unique_ptr<File> LinuxSystem::open_in(Directory* parent, std::string_view name, OpenMode mode, int& error) {
    std::string n;
    if (!c_name(name, n) || n.empty()) {
        error = ENOENT;
        return nullptr;
    }
    const int at = descriptor_of(parent);
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::read: flags |= O_RDONLY; break;
        case OpenMode::read_regular: {
            // Looked at before it is opened: opening a FIFO waits for a
            // writer, and opening a device may act on it.
            struct stat st;
            if (::fstatat(at, n.c_str(), &st, 0) != 0) {
                error = errno;
                return nullptr;
            }
            if (!S_ISREG(st.st_mode)) {
                error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
                return nullptr;
            }
            // Should the name be replaced before the open, it must still
            // not wait, nor take a terminal as the controlling one.
            flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY;
            break;
        }
        case OpenMode::read_listed: flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY; break;
        case OpenMode::write: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case OpenMode::append: flags |= O_RDWR | O_CREAT | O_APPEND; break;
        case OpenMode::update: flags |= O_WRONLY | O_NONBLOCK | O_NOCTTY; break;
        case OpenMode::update_no_follow: flags |= O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW; break;
        case OpenMode::lock: flags |= O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY; break;
    }
    int fd = open_retrying(at, n.c_str(), flags);
    if (fd < 0 && mode == OpenMode::lock && errno == EACCES) {
        // A lock file that another user made and left read-only locks as
        // well when it is open for reading; where it is missing, the
        // refusal to create it is the error that counts.
        fd = open_retrying(at, n.c_str(), (flags & ~(O_RDWR | O_CREAT)) | O_RDONLY);
        if (fd < 0 && errno == ENOENT) errno = EACCES;
    }
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // The update and lock modes keep O_NONBLOCK: their callers use only a
    // regular file, on which it changes nothing.
    if (mode == OpenMode::read || mode == OpenMode::read_regular || mode == OpenMode::read_listed) {
        struct stat st;
        const bool got = fstat(fd, &st) == 0;
        const bool regular_only = mode != OpenMode::read;
        int refused = 0;
        if (!got || S_ISDIR(st.st_mode)) refused = EISDIR;
        else if (regular_only && !S_ISREG(st.st_mode)) refused = ENXIO;
        if (refused != 0) {
            ::close(fd);
            error = refused;
            return nullptr;
        }
        // A regular file keeps the O_NONBLOCK it was opened with: reads of
        // one ignore it on Linux file systems, and a file system that heeds
        // it has it cleared at the first read it refuses for it.
        error = 0;
        std::optional<OpenedForReading> opened;
        if (S_ISREG(st.st_mode)) {
            opened = OpenedForReading{st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0, regular_only};
        }
        return std::make_unique<LinuxFile>(fd, true, status_of(st).identity, opened);
    }
    error = 0;
    return std::make_unique<LinuxFile>(fd, true);
}

std::unique_ptr<Directory> LinuxSystem::open_directory(Directory* parent, std::string_view name, int& error) {
    std::string n;
    if (!c_name(name, n) || n.empty()) {
        error = ENOENT;
        return nullptr;
    }
    OwnedDescriptor fd = open_directory_descriptor(descriptor_of(parent), n.c_str());
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::make_unique<LinuxDirectory>(fd.release(), status_of(st).identity);
}

std::unique_ptr<DirectoryListing> LinuxSystem::list_open_directory(Directory& directory) {
    // A descriptor of its own, so that the listing's position is not the
    // handle's and the handle outlives the listing.
    OwnedDescriptor fd = open_directory_descriptor(descriptor_of(&directory), ".");
    if (fd.get() < 0) return nullptr;
    return listing_of(fd, directory.identity());
}

File& LinuxSystem::standard_file(StandardFile which) { return *standard_[static_cast<int>(which)]; }

std::unique_ptr<DirectoryListing> LinuxSystem::list_directory(std::string_view name) {
    std::string n;
    if (!c_name(name, n) || n.empty()) return nullptr;
    // O_DIRECTORY refuses anything but a directory; O_CLOEXEC keeps the
    // descriptor out of any process started later.
    OwnedDescriptor fd = open_directory_descriptor(AT_FDCWD, n.c_str());
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return nullptr;
    return listing_of(fd, status_of(st).identity);
}

std::optional<FileStatus> LinuxSystem::status(std::string_view name) {
    std::string n;
    struct stat st;
    if (!c_name(name, n) || n.empty() || ::stat(n.c_str(), &st) != 0) return std::nullopt;
    return status_of(st);
}

std::optional<FileStatus> LinuxSystem::link_status_in(Directory* parent, std::string_view name) {
    std::string n;
    struct stat st;
    if (!c_name(name, n) || n.empty() || ::fstatat(descriptor_of(parent), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return status_of(st);
}

int LinuxSystem::make_directory(std::string_view name) {
    std::string n;
    if (!c_name(name, n)) return -ENOENT;
    return ::mkdir(n.c_str(), 0777) == 0 ? 0 : -errno;
}

int LinuxSystem::remove_file(std::string_view name) {
    std::string n;
    if (!c_name(name, n)) return -ENOENT;
    return ::unlink(n.c_str()) == 0 ? 0 : -errno;
}

int LinuxSystem::rename_no_replace(std::string_view from, std::string_view to) {
    std::string f, t;
    if (!c_name(from, f) || !c_name(to, t)) return -ENOENT;
    if (::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -errno;
    // A file system without the flag: a new link fails when the name
    // exists, so nothing is replaced; then the old name goes.
    if (::link(f.c_str(), t.c_str()) != 0) return -errno;
    if (::unlink(f.c_str()) != 0) {
        const int e = errno;
        ::unlink(t.c_str());
        return -e;
    }
    return 0;
}

int LinuxSystem::rename_replace(std::string_view from, std::string_view to) {
    std::string f, t;
    if (!c_name(from, f) || !c_name(to, t)) return -ENOENT;
    return ::rename(f.c_str(), t.c_str()) == 0 ? 0 : -errno;
}

int LinuxSystem::sync_directory(std::string_view name) {
    std::string n;
    if (!c_name(name, n)) return -ENOENT;
    const OwnedDescriptor fd = open_directory_descriptor(AT_FDCWD, n.c_str());
    if (fd.get() < 0) return -errno;
    return ::fsync(fd.get()) == 0 ? 0 : -errno;
}

int LinuxSystem::sync_open_directory(Directory& directory) {
    return ::fsync(descriptor_of(&directory)) == 0 ? 0 : -errno;
}

std::string LinuxSystem::resolve_links(std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(name), ec);
    if (ec) return std::string(name);
    // A link at the end is followed even when its target is missing: a
    // write creates the target then, as the shell's > does.
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path directory = fs::weakly_canonical(p.parent_path(), ec);
    return ec ? p.string() : (directory / p.filename()).string();
}

std::unique_ptr<File> LinuxSystem::create_temporary(std::string_view directory, std::string_view prefix,
                                                    std::string& name, int& error) {
    std::string t;
    if (!c_name(directory, t) || !c_name(prefix, name)) {
        error = ENOENT;
        return nullptr;
    }
    if (!t.empty() && t.back() != '/') t += '/';
    t.append(prefix.data(), prefix.size());
    t += "XXXXXX";
    const int fd = ::mkostemp(t.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    name = t;
    return std::make_unique<LinuxFile>(fd, true);
}

int LinuxSystem::create_temporary_directory(std::string_view directory, std::string_view prefix,
                                            std::string& name) {
    std::string t, p;
    if (!c_name(directory, t) || !c_name(prefix, p)) return -ENOENT;
    if (!t.empty() && t.back() != '/') t += '/';
    t += p;
    t += "XXXXXX";
    if (::mkdtemp(t.data()) == nullptr) return -errno;
    name = t;
    return 0;
}

int LinuxSystem::remove_directory(std::string_view name) {
    std::string n;
    if (!c_name(name, n)) return -ENOENT;
    return ::rmdir(n.c_str()) == 0 ? 0 : -errno;
}

std::string LinuxSystem::current_directory() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return {};
    return buf;
}

std::string LinuxSystem::executable_path() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

Terminal* LinuxSystem::terminal() {
    if (!terminal_opened_) {
        terminal_ = LinuxTerminal::open_controlling();
        terminal_opened_ = true;
    }
    return terminal_.get();
}

int LinuxSystem::processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

std::size_t LinuxSystem::open_file_limit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > SIZE_MAX) return SIZE_MAX;
    return static_cast<std::size_t>(limit.rlim_cur);
}

void LinuxSystem::exit(int code) {
    restore_terminal_now();
    ::_exit(code);
}

std::vector<std::string> LinuxSystem::environment_entries() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

std::string error_text(int error) { return std::strerror(error); }

}  // namespace vx::platform
