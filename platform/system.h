// The operating system as the rest of vx sees it: an abstract open file,
// an abstract directory listing and an abstract system, so that tests can
// hand in a tree in memory, a full disk or a failing read. The Linux
// implementation is platform/linux_system; the fake lives in tests/fake.
//
// Every operation reports a failure by its result, never by an exception:
// counts are negated error numbers (-ENOSPC) on failure, other operations
// return 0 or a negated error number, or none.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace vx::platform {

// Which file a name reaches: two names reach the same file exactly when
// both identities are equal (symbolic links, hard links and bind mounts
// included).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind {
    regular,
    directory,
    link,   // a symbolic link itself: only link_status_in reports one
    other,  // a FIFO, socket or device
};

struct FileStatus {
    FileIdentity identity;
    FileKind kind = FileKind::regular;
    unsigned mode = 0;  // the permission bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // when its bytes last changed
    std::int64_t changed_ns = 0;   // when its bytes or its status last changed
};

// Whether a file seen twice changed in between: another file, or another
// size, modification or change time.
inline bool changed_between(const FileStatus& before, const FileStatus& after) {
    return before.identity != after.identity || before.size != after.size ||
           before.modified_ns != after.modified_ns || before.changed_ns != after.changed_ns;
}

// An open file. Owns what it holds and releases it when destroyed.
class File {
public:
    virtual ~File() = default;

    // Up to n bytes into buf: the count read, 0 at the end, or a negated
    // error number. An interrupted read is retried, never reported.
    virtual long read(char* buf, std::size_t n) = 0;

    // Writes from p: the count written (at least 1 for n above 0, possibly
    // fewer than n), or a negated error number.
    virtual long write(const char* p, std::size_t n) = 0;

    // What the open file is; none when the system does not say.
    virtual std::optional<FileStatus> status() = 0;

    // Which file it is, which stays what it was when it opened: a file
    // that the system looked at as it opened it says so without asking
    // again.
    virtual std::optional<FileIdentity> identity() {
        const std::optional<FileStatus> st = status();
        return st ? std::optional<FileIdentity>(st->identity) : std::nullopt;
    }

    // Whether the file is a terminal.
    virtual bool is_terminal() = 0;

    // Puts what was written on the disk: 0, or a negated error number.
    virtual int sync() = 0;

    // Waits for an exclusive lock on the file, held until it is closed:
    // 0, or a negated error number (ENOLCK, EOPNOTSUPP, ... where the file
    // system has no locks). The lock is advisory: it keeps out only those
    // who ask for it too. Two opens of one file are two holders, also
    // within one process.
    virtual int lock_exclusive() = 0;

    // Takes the exclusive lock only when no one holds it, never waiting:
    // 0, -EWOULDBLOCK when it is held (by another open of the file as
    // well), or another negated error number as for lock_exclusive.
    virtual int try_lock_exclusive() = 0;

    // A buffered stream over the file was asked to write out what it holds
    // (not merely full): a file that stands for another stream passes the
    // request on. Nothing to do for a file of the system.
    virtual void flush_requested() {}

    // Gives the file these permission bits: 0, or a negated error number.
    virtual int set_mode(unsigned mode) = 0;

    // Gives the file this owner and group: 0, or a negated error number
    // (EPERM when the process may not).
    virtual int set_owner(std::uint32_t owner, std::uint32_t group) = 0;

    // Reads and writes go on from the file's first byte again: 0, or a
    // negated error number.
    virtual int seek_to_start() = 0;

    // Cuts the file to its first size bytes: 0, or a negated error number.
    virtual int truncate(std::uint64_t size) = 0;
};

// One listing of the entries of a directory. Every entry is reported,
// hidden ones (a leading dot) included; "." and ".." never are. Names come
// in the order the system keeps them.
// What a listing tells of an entry without looking at it: a symbolic
// link, which may lead to anything, and an entry of a file system that
// does not say are unknown.
enum class EntryKind : unsigned char { unknown, regular, directory, other };

class DirectoryListing {
public:
    virtual ~DirectoryListing() = default;

    // The next entry name, valid until the next call, and its kind; false
    // at the end of the directory or when reading failed (failed() tells
    // them apart).
    virtual bool next(std::string_view& name, EntryKind& kind) = 0;

    // Reading the entries failed.
    virtual bool failed() const = 0;

    // The directory actually opened, taken from the open handle itself so
    // that it cannot differ from what is being listed.
    virtual FileIdentity identity() const = 0;
};

enum class OpenMode {
    read,    // an existing file, from its start
    // An existing regular file, from its start. Anything else (a FIFO, a
    // socket, a device, through links or not) does not open, with ENXIO,
    // and is never opened at all: a FIFO would wait for a writer and a
    // device might never end.
    read_regular,
    // The same, for a name a directory's listing just gave as a regular
    // file: not looked at again before it opens. Should it have been
    // replaced meanwhile, it still never waits, and anything but a regular
    // file is closed at once, with ENXIO.
    read_listed,
    write,   // created when missing, emptied when present
    append,  // created when missing; every write goes to the end
    // An existing file for writing, neither created nor emptied, so that
    // what the name leads to can be checked before anything in it changes.
    // Never waits (a FIFO without a reader) and never becomes the
    // controlling terminal.
    update,
    // The same, except that a name whose last component is a symbolic link
    // does not open (ELOOP).
    update_no_follow,
    // A lock file: created when missing, never emptied, open for writing or,
    // where writing is refused, for reading only. A symbolic link as its
    // last component does not open (ELOOP); it never waits.
    lock,
};

// An open directory that names are opened and listed relative to, so that
// a walk reaches names whatever their full length, and a directory renamed
// or replaced by a link meanwhile is not left for another. Owns what it
// holds and releases it when destroyed.
class Directory {
public:
    virtual ~Directory() = default;

    // The directory actually opened.
    virtual FileIdentity identity() const = 0;
};

enum class StandardFile { input = 0, output = 1, error = 2 };

class System {
public:
    virtual ~System() = default;

    // Opens a file; none when it does not open, with the error number in
    // error. A directory never opens for reading, although Linux would
    // allow it: it counts as a file that does not open (EISDIR).
    std::unique_ptr<File> open(std::string_view name, OpenMode mode, int& error) {
        return open_in(nullptr, name, mode, error);
    }

    // The directory the name reaches from an open directory (the current
    // directory for none), following symbolic links; none when it does not
    // open as a directory, with the error number.
    virtual std::unique_ptr<Directory> open_directory(Directory* parent, std::string_view name, int& error) = 0;

    // Opens a file by a name relative to an open directory (the current
    // directory for none), as open does.
    virtual std::unique_ptr<File> open_in(Directory* parent, std::string_view name, OpenMode mode, int& error) = 0;

    // A listing of an open directory, from its first entry; none when it
    // cannot be read.
    virtual std::unique_ptr<DirectoryListing> list_open_directory(Directory& directory) = 0;

    // The standard input, output and error of the process. They live as
    // long as the system and are never closed by vx.
    virtual File& standard_file(StandardFile which) = 0;

    // A listing of the directory (the name may end with "/"); none when it
    // does not name a directory that can be read (missing, a file, no
    // permission, a dangling link, a name holding a NUL byte).
    virtual std::unique_ptr<DirectoryListing> list_directory(std::string_view name) = 0;

    // What the name reaches, following symbolic links; none when it
    // reaches nothing.
    virtual std::optional<FileStatus> status(std::string_view name) = 0;

    // What the name is, relative to an open directory (the current one for
    // none), without following a symbolic link at its last component: the
    // kind is link for one. None when there is nothing by that name.
    virtual std::optional<FileStatus> link_status_in(Directory* parent, std::string_view name) = 0;

    // Creates a directory (mode 0777 less the umask): 0 or a negated error number.
    virtual int make_directory(std::string_view name) = 0;

    // Deletes a file: 0 or a negated error number.
    virtual int remove_file(std::string_view name) = 0;

    // Renames a file, never replacing one that exists under the new name
    // (EEXIST then): 0 or a negated error number.
    virtual int rename_no_replace(std::string_view from, std::string_view to) = 0;

    // Renames a file over whatever has the new name, in one step: 0 or a
    // negated error number.
    virtual int rename_replace(std::string_view from, std::string_view to) = 0;

    // Puts the entries of the directory on the disk, so that a rename in it
    // outlasts a crash of the whole machine: 0 or a negated error number.
    virtual int sync_directory(std::string_view name) = 0;

    // The same for an open directory.
    virtual int sync_open_directory(Directory& directory) = 0;

    // The file the name reaches, its symbolic links resolved as far as they
    // lead to something that exists; the name itself when the system cannot
    // say.
    virtual std::string resolve_links(std::string_view name) = 0;

    // Creates a new file of mode 0600 whose name, in the directory (which
    // may end with "/"), begins with the prefix and did not exist before;
    // name receives it. None when it cannot be made, with the error number.
    virtual std::unique_ptr<File> create_temporary(std::string_view directory, std::string_view prefix,
                                                   std::string& name, int& error) = 0;

    // Creates a new directory of mode 0700 in the same way: 0, with its
    // name in name, or a negated error number.
    virtual int create_temporary_directory(std::string_view directory, std::string_view prefix,
                                           std::string& name) = 0;

    // Deletes an empty directory: 0 or a negated error number (ENOTEMPTY
    // for one that holds anything).
    virtual int remove_directory(std::string_view name) = 0;

    // The absolute path of the current directory; empty when the system
    // does not say.
    virtual std::string current_directory() = 0;

    // The path of the running executable; empty when the system does not say.
    virtual std::string executable_path() = 0;

    // The console: the controlling terminal, none when the process has
    // none (a pipe, cron, CI). Opened on first use, kept for the process.
    virtual Terminal* terminal() = 0;

    // The monotonic clock keys and notes are timed by.
    virtual Clock& clock() = 0;

    // How many processors the process may run on (at least 1).
    virtual int processor_count() = 0;

    // How many descriptors the process may hold open at once.
    virtual std::size_t open_file_limit() = 0;

    // Ends the process at once with the code (the caller sees its low 8
    // bits). Buffered output is the caller's to flush first.
    [[noreturn]] virtual void exit(int code) = 0;
};

// The text of an error number, as the system words it.
std::string error_text(int error);

// Writes all of bytes, in as many writes as it takes: 0, or the error
// number of the write that failed (EIO for one that wrote nothing).
inline int write_all(File& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const long w = file.write(bytes.data(), bytes.size());
        if (w <= 0) return w < 0 ? static_cast<int>(-w) : EIO;
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return 0;
}

// Whether the name is a directory, through links.
inline bool is_directory(System& system, std::string_view name) {
    const std::optional<FileStatus> st = system.status(name);
    return st && st->kind == FileKind::directory;
}

}  // namespace vx::platform
