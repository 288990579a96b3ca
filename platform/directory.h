// The directory search, with the identity of the directory it lists, and
// the test whether a name is a directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::platform {

// Which file a name reaches: two names reach the same file exactly when
// both identities are equal (symbolic links and bind mounts included).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// One search over the entries of one directory. Every entry is reported,
// hidden ones (a leading dot) included; "." and ".." never are. Names come
// in the order the system keeps them. Owns the open directory and closes it
// when destroyed or opened again.
class DirectorySearch {
public:
    DirectorySearch() = default;
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Starts the search; the name may end with "/". false when it does not
    // name a directory that can be read (missing, a file, no permission, a
    // dangling link, a name holding a NUL byte).
    bool open(std::string_view dir);

    // The next entry name, valid until the next call; false at the end of
    // the directory or when reading failed (failed() tells them apart).
    bool next(std::string_view& name);

    // Reading the entries failed, or the search was never opened.
    bool failed() const { return failed_; }

    // The directory actually opened, taken from the open handle itself so
    // that it cannot differ from what is being listed.
    FileIdentity identity() const { return identity_; }

    void close();

private:
    void* dir_ = nullptr;  // the system's DIR handle
    bool failed_ = true;
    FileIdentity identity_;
};

// The file the name reaches, following symbolic links; none when it
// reaches nothing.
std::optional<FileIdentity> identity_of(std::string_view name);

// The file an open descriptor reaches; none when the system does not say.
std::optional<FileIdentity> identity_of_descriptor(int fd);

// Whether the name reaches a directory, following symbolic links. A name
// holding a NUL byte reaches nothing.
bool is_directory(std::string_view name);

}  // namespace vx::platform
