// The directory search over opendir/readdir, and the directory test.
#include "platform/directory.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::platform {

namespace {

// The system wants a NUL-terminated name. A name with a NUL byte inside
// cannot exist, so it is refused instead of being cut to another name.
bool c_name(std::string_view name, std::string& out) {
    if (name.find('\0') != std::string_view::npos) return false;
    out.assign(name.data(), name.size());
    return true;
}

FileIdentity identity_of(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

DirectorySearch::~DirectorySearch() { close(); }

void DirectorySearch::close() {
    if (dir_) closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
    failed_ = true;
}

bool DirectorySearch::open(std::string_view dir) {
    close();
    std::string name;
    if (!c_name(dir, name) || name.empty()) return false;
    // O_DIRECTORY refuses anything but a directory; O_CLOEXEC keeps the
    // descriptor out of any process started later.
    int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    DIR* d = fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    dir_ = d;
    failed_ = false;
    identity_ = identity_of(st);
    return true;
}

bool DirectorySearch::next(std::string_view& name) {
    if (!dir_) return false;
    for (;;) {
        errno = 0;
        struct dirent* e = readdir(static_cast<DIR*>(dir_));
        if (!e) {
            if (errno != 0) failed_ = true;
            return false;
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        name = std::string_view(n);
        return true;
    }
}

std::optional<FileIdentity> identity_of(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    struct stat st;
    if (::stat(std::string(name).c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> identity_of_descriptor(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_directory(std::string_view name) {
    std::string n;
    struct stat st;
    return c_name(name, n) && !n.empty() && stat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vx::platform
