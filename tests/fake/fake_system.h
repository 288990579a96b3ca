// A system in memory for tests: a tree of files, directories and links,
// standard streams held as strings, a record of what was opened, and
// faults to inject (a full disk after N bytes, a read error at an offset,
// a directory that cannot be read, a rename or temporary file that fails,
// a file system without locks). Names are resolved as the kernel resolves
// them: component by component, each link followed where it is met, so
// "link/.." is the parent of the link's target. Open files and open
// directories hold what they opened, also once it is renamed or removed.
// Files carry owners, sizes and times that change as they are written;
// each file has an exclusive lock that one open file can hold. Ending the
// process throws FakeExit, so a test can run a whole command line
// in-process and see its code.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_terminal.h"
#include "platform/stream.h"
#include "platform/system.h"

namespace vx::fake {

// Thrown by FakeSystem::exit: the code the process would have ended with.
struct FakeExit {
    int code;
};

class FakeSystem final : public platform::System {
public:
    // The standard streams' names, for faults on them.
    static constexpr const char* kInput = "/dev/stdin";
    static constexpr const char* kOutput = "/dev/stdout";
    static constexpr const char* kError = "/dev/stderr";

    // A tree holding the current directory /work (empty) and the standard
    // streams.
    FakeSystem();
    ~FakeSystem() override;

    // Building the tree. Names are relative to /work unless they begin with
    // "/"; missing parent directories are made.
    void add_file(const std::string& name, const std::string& content);
    void add_directory(const std::string& name);
    void add_link(const std::string& name, const std::string& target);
    void add_fifo(const std::string& name);
    // A device that reads as zero bytes without end (as /dev/zero).
    void add_device(const std::string& name);
    // A second name for an existing file (a hard link): both reach one node.
    void add_hard_link(const std::string& name, const std::string& existing);
    // The entry can no longer be opened or listed (as mode 0 to an
    // ordinary user).
    void lock(const std::string& name);
    // The file opens for reading only; a directory gets no new entries.
    void make_read_only(const std::string& name);
    // The user the process runs as (0 is root; 1000 unless changed): files
    // it makes are its own, and only root gives a file to another user.
    void set_user(std::uint32_t user) { user_ = user; }
    // The owner and group of an existing file.
    void set_owner(const std::string& name, std::uint32_t owner, std::uint32_t group);
    // Where relative names start; /work unless changed. An empty one is a
    // system that does not say.
    void set_current_directory(const std::string& path) { cwd_ = path; }
    void set_input(const std::string& bytes);

    // Reading the tree back.
    std::optional<std::string> content(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The names in a directory, sorted.
    std::vector<std::string> entries(const std::string& directory) const;
    // What the name reaches (through links), as a file's status would say.
    std::optional<platform::FileStatus> status_of(const std::string& name) const;
    // Whether an open file holds the lock of the file the name reaches.
    bool lock_held(const std::string& name) const;
    std::string output() const;
    std::string error() const;

    // Faults. A write that would take the file past bytes writes what fits
    // and fails with the error; every later write fails at once.
    void fail_writes_after(const std::string& name, std::size_t bytes, int error = ENOSPC);
    // A read that reaches the offset returns what lies before it, and the
    // next read fails with the error.
    void fail_reads_at(const std::string& name, std::size_t offset, int error = EIO);
    // Listing the directory fails after its first entry.
    void fail_listing(const std::string& name);
    // Syncing the file fails with the error.
    void fail_syncs(const std::string& name, int error = EIO);
    // The count-th sync of an open directory from now on (1: the next)
    // fails with the error.
    void fail_open_directory_sync(int count, int error = EIO) {
        directory_syncs_ = 0;
        failing_directory_sync_ = count;
        directory_sync_error_ = error;
    }
    void fail_renames(int error) { rename_error_ = error; }
    // Locks fail with the error, as on a file system that has none (ENOLCK).
    void fail_locks(int error) { lock_error_ = error; }
    void fail_temporary_files(int error) { temporary_error_ = error; }
    // The disk holds only so many more bytes: writes to files (not the
    // standard streams) use them up, and then fail with ENOSPC.
    void set_disk_space(std::size_t bytes) { disk_space_ = bytes; }
    // Names of this many bytes or more do not open, list, exist or rename
    // (ENAMETOOLONG), as on a system with a path limit; 0: no limit.
    void set_path_limit(std::size_t bytes) { path_limit_ = bytes; }
    // Called at the start of every operation on the system or on a file it
    // opened (not the standard streams, the clock or the terminal), with
    // the operation's log line ("read NAME" and "write NAME" for files), so
    // that a test can act at a chosen one.
    void set_call_hook(std::function<void(const std::string& call)> hook) { call_hook_ = std::move(hook); }

    // What was done, one line each: "open r NAME", "open R NAME" (a
    // regular file only), "open w NAME", "open a NAME", "open u NAME" and
    // "open U NAME" (update, through a link and not), "open l NAME" (a lock
    // file), "list NAME", "mkdir NAME", "remove NAME", "rename FROM TO",
    // "temp NAME", "tempdir NAME", "rmdir NAME", "sync NAME" (a directory), "sync open directory" (an
    // open one), "lock NAME", "trylock NAME" (a lock
    // taken only when free), "truncate NAME".
    const std::vector<std::string>& log() const { return log_; }
    // Files still open.
    int open_files() const { return open_files_; }

    // platform::System
    std::unique_ptr<platform::Directory> open_directory(platform::Directory* parent, std::string_view name,
                                                        int& error) override;
    std::unique_ptr<platform::File> open_in(platform::Directory* parent, std::string_view name,
                                            platform::OpenMode mode, int& error) override;
    std::unique_ptr<platform::DirectoryListing> list_open_directory(platform::Directory& directory) override;
    platform::File& standard_file(platform::StandardFile which) override;
    std::unique_ptr<platform::DirectoryListing> list_directory(std::string_view name) override;
    std::optional<platform::FileStatus> status(std::string_view name) override;
    std::optional<platform::FileStatus> link_status_in(platform::Directory* parent, std::string_view name) override;
    int make_directory(std::string_view name) override;
    int remove_file(std::string_view name) override;
    int rename_no_replace(std::string_view from, std::string_view to) override;
    int rename_replace(std::string_view from, std::string_view to) override;
    int sync_directory(std::string_view name) override;
    int sync_open_directory(platform::Directory& directory) override;
    std::string resolve_links(std::string_view name) override;
    std::unique_ptr<platform::File> create_temporary(std::string_view directory, std::string_view prefix,
                                                     std::string& name, int& error) override;
    int create_temporary_directory(std::string_view directory, std::string_view prefix, std::string& name) override;
    int remove_directory(std::string_view name) override;
    std::string current_directory() override { return cwd_; }
    std::string executable_path() override { return "/usr/bin/vx"; }
    platform::Terminal* terminal() override { return terminal_; }
    platform::Clock& clock() override { return clock_; }
    // 1 unless changed: runs spread over workers only where a test asks.
    int processor_count() override { return processors_; }
    void set_processor_count(int n) { processors_ = n; }
    std::size_t open_file_limit() override { return 1024; }

    // A terminal for the program (a scripted one); none by default.
    void set_terminal(platform::Terminal* terminal) { terminal_ = terminal; }
    FakeClock& fake_clock() { return clock_; }
    [[noreturn]] void exit(int code) override { throw FakeExit{code}; }

    struct Node;

private:
    // The name made absolute from the current directory and normalised
    // lexically: how the tree is built, not how names are resolved.
    std::string absolute(std::string_view name) const;
    // The path a name reaches from a directory (an absolute path), as the
    // kernel walks it: links met on the way are followed, the last
    // component's only with follow_last; ".." goes to the parent of where
    // the walk is. The last component need not exist. Empty, with the
    // error, when the way is missing (ENOENT), runs through a file
    // (ENOTDIR) or loops (ELOOP).
    std::string walk(const std::string& from, std::string_view name, bool follow_last, int& error) const;
    std::string walk(const std::string& from, std::string_view name, bool follow_last, int& error,
                     int& hops) const;
    // The same from the current directory, or from an open directory.
    std::string resolve(std::string_view name, bool follow_last) const;
    std::string resolve_in(platform::Directory* parent, std::string_view name, bool follow_last, int& error) const;
    // What a listing of the directory (absolute, resolved) tells of each entry.
    std::vector<platform::EntryKind> entry_kinds(const std::string& directory,
                                                 const std::vector<std::string>& names) const;
    // The node a name reaches (the last link followed or not); null when none.
    std::shared_ptr<Node> find(std::string_view name, bool follow_last = true) const;
    std::string start_directory() const;
    platform::FileStatus status_of_node(const Node& node) const;
    void insert(const std::string& path, std::shared_ptr<Node> node);
    int rename(std::string_view from, std::string_view to, bool replace);
    void note_call(const std::string& call);
    bool too_long(std::string_view name) const { return path_limit_ > 0 && name.size() >= path_limit_; }
    // A fresh moment for the times of a file that changes.
    std::int64_t tick() { return ++clock_ns_; }

    std::map<std::string, std::shared_ptr<Node>> nodes_;
    std::string cwd_ = "/work";
    std::vector<std::string> log_;
    std::unique_ptr<platform::File> standard_[3];
    // What standard output and error wrote, even when a run renamed or
    // deleted their names in /dev.
    std::shared_ptr<Node> output_node_, error_node_;
    std::uint64_t next_inode_ = 1;
    std::uint64_t next_temporary_ = 1;
    int rename_error_ = 0;
    int temporary_error_ = 0;
    int lock_error_ = 0;
    int directory_syncs_ = 0;
    int failing_directory_sync_ = 0;
    int directory_sync_error_ = 0;
    std::uint32_t user_ = 1000;
    std::int64_t clock_ns_ = 1000000000;
    std::optional<std::size_t> disk_space_;
    std::size_t path_limit_ = 0;
    std::function<void(const std::string&)> call_hook_;
    int open_files_ = 0;
    int processors_ = 1;
    platform::Terminal* terminal_ = nullptr;
    FakeClock clock_;
    friend class FakeFile;
    friend class FakeDirectory;
};

// A file that keeps what is written to it in memory.
class MemoryFile final : public platform::File {
public:
    long read(char*, std::size_t) override { return 0; }
    long write(const char* p, std::size_t n) override {
        bytes.append(p, n);
        return static_cast<long>(n);
    }
    std::optional<platform::FileStatus> status() override { return std::nullopt; }
    bool is_terminal() override { return false; }
    int sync() override { return 0; }
    int lock_exclusive() override { return 0; }
    int try_lock_exclusive() override { return 0; }
    int set_mode(unsigned) override { return 0; }
    int set_owner(std::uint32_t, std::uint32_t) override { return 0; }
    int seek_to_start() override { return -ESPIPE; }
    int truncate(std::uint64_t) override { return -EINVAL; }

    std::string bytes;
};

// A stream whose bytes a test reads back.
class CapturedStream {
public:
    platform::Stream& stream() { return stream_; }
    // Everything written so far.
    std::string text() {
        stream_.flush();
        return file_.bytes;
    }

private:
    MemoryFile file_;
    platform::Stream stream_{file_, "captured"};
};

}  // namespace vx::fake
