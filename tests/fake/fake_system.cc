// The system in memory: names resolved component by component as the
// kernel does, files and directories shared between the tree and the
// handles open on them, locks, owners and times.
#include "fake_system.h"

#include <algorithm>

namespace vx::fake {

// One object of the tree. nodes_ maps absolute paths to shared Nodes, and open handles share them
// too. A Node therefore outlives its name while a handle is open on it, and two hard links are two
// keys with the same Node.
struct FakeSystem::Node {
    enum Kind { file, directory, link, fifo, device } kind = file;
    std::string content;
    std::string target;  // a link's
    // Set by insert() and moved along by rename(). FakeDirectory reads it through the Node, so a
    // handle follows its directory. Other kinds leave it empty.
    std::string path;    // a directory's, where it is now (absolute)
    // Refuses opens with EACCES and shows as mode 0 in a status. It has nothing to do with
    // lock_holder, which is the exclusive lock.
    bool locked = false;
    bool read_only = false;
    int sync_error = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0644;
    std::uint32_t owner = 1000;
    std::uint32_t group = 1000;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    // Compared by address and never dereferenced. ~FakeFile clears it, so it does not outlast its
    // holder.
    const void* lock_holder = nullptr;  // the open file holding its lock
    // An offset in the file, not a count of bytes written: a write reaching it is cut short, and
    // one starting at or past it returns write_error. read_limit works the same way for reads.
    std::optional<std::size_t> write_limit;
    int write_error = 0;
    std::optional<std::size_t> read_limit;
    int read_error = 0;
    bool listing_fails = false;
};

// An open handle with its own position over a shared Node, so what one handle writes another sees
// at once. An empty name_ marks a standard stream, whose reads and writes skip the call hook, the
// disk space and the clock.
class FakeFile final : public platform::File {
public:
    FakeFile(FakeSystem& system, std::shared_ptr<FakeSystem::Node> node, bool append, bool readable, bool writable,
             std::string name = {})
        : system_(system),
          node_(std::move(node)),
          append_(append),
          readable_(readable),
          writable_(writable),
          name_(std::move(name)) {
        ++system_.open_files_;
    }
    // A lock ends with the handle that took it; closing another handle on the same file leaves it
    // held. The count goes down through system_, so a handle must be destroyed before its
    // FakeSystem.
    ~FakeFile() override {
        if (node_->lock_holder == this) node_->lock_holder = nullptr;
        --system_.open_files_;
    }

    long read(char* buf, std::size_t n) override {
        // The hook runs before any check, so a change it makes to the file is already seen by this
        // read.
        if (!name_.empty()) system_.note_call("read " + name_);
        if (!readable_) return -EBADF;
        FakeSystem::Node& f = *node_;
        // A device yields zero bytes without end. The position stays where it is and read_limit is
        // not looked at.
        if (f.kind == FakeSystem::Node::device) {
            std::fill_n(buf, n, '\0');
            return static_cast<long>(n);
        }
        std::size_t end = f.content.size();
        // With 10 bytes of content and a limit of 4, a read of 8 from the start returns 4 and the
        // next returns -read_error. A limit equal to the size gives the error where the end of the
        // file would have given 0.
        if (f.read_limit) {
            if (position_ >= *f.read_limit) return -f.read_error;
            end = std::min(end, *f.read_limit);
        }
        if (position_ >= end) return 0;
        const std::size_t k = std::min(n, end - position_);
        std::copy_n(f.content.data() + position_, k, buf);
        position_ += k;
        return static_cast<long>(k);
    }

    long write(const char* p, std::size_t n) override {
        if (!name_.empty()) system_.note_call("write " + name_);
        if (!writable_) return -EBADF;
        FakeSystem::Node& f = *node_;
        // Moved to the end before each write, as O_APPEND does, so two append handles on one file
        // add to it instead of overwriting each other.
        if (append_) position_ = f.content.size();
        std::size_t k = n;
        // With a limit of 10 and the position at 8, a write of 5 stores 2 bytes and returns 2; the
        // next write returns -write_error. Callers have to cope with the short count first.
        if (f.write_limit) {
            if (position_ >= *f.write_limit) return -f.write_error;
            k = std::min(k, *f.write_limit - position_);
        }
        // One allowance shared by the named files. It is charged for each byte written, also where
        // the write replaces old bytes, and a write larger than what is left is cut to fit before
        // ENOSPC appears.
        if (!name_.empty() && system_.disk_space_) {
            if (*system_.disk_space_ == 0) return -ENOSPC;
            k = std::min(k, *system_.disk_space_);
            *system_.disk_space_ -= k;
        }
        // Grows the content but never shrinks it. A position beyond the end leaves a gap of NUL
        // bytes: after truncate(0) with the position at 5, writing 3 bytes gives a size of 8.
        if (f.content.size() < position_ + k) f.content.resize(position_ + k);
        std::copy_n(p, k, f.content.data() + position_);
        position_ += k;
        if (!name_.empty()) f.modified = f.changed = system_.tick();
        return static_cast<long>(k);
    }

    std::optional<platform::FileStatus> status() override {
        if (!name_.empty()) system_.note_call("fstat " + name_);
        return system_.status_of_node(*node_);
    }
    bool is_terminal() override { return false; }
    int sync() override {
        if (!name_.empty()) system_.note_call("sync " + name_);
        // An error set by fail_syncs() comes first. Otherwise a file whose content has reached its
        // write limit reports the write error here as well, even if no write was refused yet.
        if (node_->sync_error) return -node_->sync_error;
        return node_->write_limit && node_->content.size() >= *node_->write_limit ? -node_->write_error : 0;
    }
    // One process, one thread: a lock another open file holds would be
    // waited for without end, so it fails with EDEADLK instead.
    int lock_exclusive() override {
        // The hook is told before the attempt and the log keeps a record of it, so a lock that
        // fails is logged too.
        system_.note_call("lock " + name_);
        system_.log_.push_back("lock " + name_);
        if (system_.lock_error_) return -system_.lock_error_;
        // Taking the lock again through the handle that holds it succeeds. Two handles on the same
        // file count as different holders.
        if (node_->lock_holder != nullptr && node_->lock_holder != this) return -EDEADLK;
        node_->lock_holder = this;
        return 0;
    }
    int try_lock_exclusive() override {
        system_.note_call("trylock " + name_);
        system_.log_.push_back("trylock " + name_);
        if (system_.lock_error_) return -system_.lock_error_;
        // Same rules as lock_exclusive(), but a lock held elsewhere is reported with the error a
        // caller can take as "busy".
        if (node_->lock_holder != nullptr && node_->lock_holder != this) return -EWOULDBLOCK;
        node_->lock_holder = this;
        return 0;
    }
    int set_mode(unsigned mode) override {
        node_->mode = mode;
        // Mode and owner changes move the change time and leave the modification time alone.
        node_->changed = system_.tick();
        return 0;
    }
    int set_owner(std::uint32_t owner, std::uint32_t group) override {
        // User 0 may set any owner. Any other user may name only itself as the owner, while the
        // group is not checked.
        if (system_.user_ != 0 && owner != system_.user_) return -EPERM;
        node_->owner = owner;
        node_->group = group;
        node_->changed = system_.tick();
        return 0;
    }
    int seek_to_start() override {
        position_ = 0;
        return 0;
    }
    int truncate(std::uint64_t size) override {
        system_.note_call("truncate " + name_);
        system_.log_.push_back("truncate " + name_);
        // A handle not open for writing gets EINVAL here, where write() gives EBADF.
        if (!writable_) return -EINVAL;
        // A larger size is filled up with NUL bytes. The position is left alone, so a caller that
        // wants to write from the start also needs seek_to_start().
        node_->content.resize(static_cast<std::size_t>(size));
        node_->modified = node_->changed = system_.tick();
        return 0;
    }

private:
    FakeSystem& system_;
    std::shared_ptr<FakeSystem::Node> node_;
    bool append_, readable_, writable_;
    std::string name_;  // as opened; empty for the standard streams
    // One offset for reading and writing, so a read after a write goes on from where the write
    // stopped.
    std::size_t position_ = 0;
};

// Holds the directory itself, so that names opened through it reach
// where the directory is now, also after it was renamed.
class FakeDirectory final : public platform::Directory {
public:
    explicit FakeDirectory(std::shared_ptr<FakeSystem::Node> node) : node_(std::move(node)) {}
    // All nodes are on one device, numbered 1, so the inode alone tells them apart.
    platform::FileIdentity identity() const override { return {1, node_->inode}; }
    // A reference into the Node, so it shows the new place after a rename.
    const std::string& path() const { return node_->path; }

private:
    std::shared_ptr<FakeSystem::Node> node_;
};

namespace {

// A snapshot: names and kinds are taken when the listing is opened, and later changes to the tree
// do not show. Both vectors must have the same length and order, as next() uses one index for
// both.
class FakeListing final : public platform::DirectoryListing {
public:
    FakeListing(std::vector<std::string> names, std::vector<platform::EntryKind> kinds, platform::FileIdentity id,
                bool fails)
        : names_(std::move(names)), kinds_(std::move(kinds)), id_(id), fails_(fails) {}
    bool next(std::string_view& name, platform::EntryKind& kind) override {
        // A failing listing hands out one entry and then stops with failed() true, so a caller
        // that takes false for the end would keep a partial list. In an empty directory the index
        // never reaches 1 and nothing fails.
        if (fails_ && next_ == 1) {
            failed_ = true;
            return false;
        }
        if (next_ >= names_.size()) return false;
        kind = kinds_[next_];
        // The view points into names_ and is valid as long as the listing lives.
        name = names_[next_++];
        return true;
    }
    bool failed() const override { return failed_; }
    platform::FileIdentity identity() const override { return id_; }

private:
    std::vector<std::string> names_;
    std::vector<platform::EntryKind> kinds_;
    std::size_t next_ = 0;
    platform::FileIdentity id_;
    bool fails_;
    bool failed_ = false;
};

// The parent of an absolute, normalised path ("/" for a top entry and for "/").
std::string parent_of(const std::string& path) {
    // "/a/b" gives "/a". For "/a" the slash is at 0 and an empty string would be left, so "/" is
    // returned instead.
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The root is treated apart so that its entries become "/x" and not "//x", which would match no
// key of nodes_.
std::string joined(const std::string& directory, std::string_view name) {
    return (directory == "/" ? "/" : directory + "/") + std::string(name);
}

// Made absolute from the directory and normalised: runs of "/" made one,
// "." dropped, ".." taking the component before it.
std::string normalised(const std::string& from, std::string_view name) {
    // Works on the text alone and knows nothing of links, unlike walk(). From "/work",
    // "a//../b/./c" gives the parts work, b, c and so "/work/b/c". A ".." at the root is ignored.
    std::vector<std::string> parts;
    // An empty name gives the directory itself.
    std::string all = name.empty() || name[0] != '/' ? from + "/" + std::string(name) : std::string(name);
    std::size_t p = 0;
    // Runs up to and including the size so that the last component is taken too; p then becomes
    // size + 1 and ends the loop.
    while (p <= all.size()) {
        std::size_t q = all.find('/', p);
        if (q == std::string::npos) q = all.size();
        const std::string part = all.substr(p, q - p);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        p = q + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// A name ends at its first NUL byte, as the system calls read it.
std::string_view c_name(std::string_view name) { return name.substr(0, name.find('\0')); }

}  // namespace

FakeSystem::FakeSystem() {
    // Creates "/" as well, since insert() makes a missing parent first.
    add_directory("/work");
    for (const char* name : {kInput, kOutput, kError}) add_file(name, "");
    // The order here is the order standard_file() indexes by. Input can only be read; output and
    // error can only be appended to.
    standard_[0] = std::make_unique<FakeFile>(*this, find(kInput), false, true, false);
    standard_[1] = std::make_unique<FakeFile>(*this, find(kOutput), true, false, true);
    standard_[2] = std::make_unique<FakeFile>(*this, find(kError), true, false, true);
    // The nodes are kept, so output() and error() still work if the names are removed or replaced
    // in the tree.
    output_node_ = find(kOutput);
    error_node_ = find(kError);
    open_files_ = 0;  // the standard streams are not counted
}

FakeSystem::~FakeSystem() {
    // Closed here because ~FakeFile counts down open_files_, which must still exist at that
    // moment.
    for (auto& s : standard_) s.reset();
}

// A relative cwd_ is taken from the root, and an empty one means the root.
std::string FakeSystem::start_directory() const { return normalised("/", cwd_.empty() ? "/" : cwd_); }

// Gives the key under which a name is stored, without following links. Lookups that must follow
// them go through resolve().
std::string FakeSystem::absolute(std::string_view name) const { return normalised(start_directory(), c_name(name)); }

void FakeSystem::insert(const std::string& path, std::shared_ptr<Node> node) {
    // Missing parents are made by recursion: for "/a/b/c" in an empty tree, "/a/b" asks for "/a",
    // which asks for "/", where it ends. Callers that should fail on a missing parent have to
    // check before calling.
    if (path != "/" && !nodes_.count(parent_of(path))) add_directory(parent_of(path));
    // A new number on each insert, so a file put in place of another has a different identity.
    node->inode = next_inode_++;
    node->owner = node->group = user_;
    node->modified = node->changed = tick();
    if (node->kind == Node::directory) node->path = path;
    // Replaces whatever had this path. Handles open on the old node keep it.
    nodes_[path] = std::move(node);
}

void FakeSystem::add_file(const std::string& name, const std::string& content) {
    auto n = std::make_shared<Node>();
    n->content = content;
    insert(absolute(name), std::move(n));
}

void FakeSystem::add_directory(const std::string& name) {
    const std::string path = absolute(name);
    // Whatever is already there is left as it is, also when it is not a directory.
    if (nodes_.count(path)) return;
    auto n = std::make_shared<Node>();
    n->kind = Node::directory;
    n->mode = 0755;
    insert(path, std::move(n));
}

void FakeSystem::add_link(const std::string& name, const std::string& target) {
    auto n = std::make_shared<Node>();
    n->kind = Node::link;
    // Stored as given and not checked, so links may dangle or form loops; walk() deals with both.
    n->target = target;
    insert(absolute(name), std::move(n));
}

void FakeSystem::add_fifo(const std::string& name) {
    auto n = std::make_shared<Node>();
    n->kind = Node::fifo;
    insert(absolute(name), std::move(n));
}

void FakeSystem::add_device(const std::string& name) {
    auto n = std::make_shared<Node>();
    n->kind = Node::device;
    insert(absolute(name), std::move(n));
}

void FakeSystem::add_hard_link(const std::string& name, const std::string& existing) {
    // Both names now share content, mode, times and lock. An unknown existing name does nothing,
    // and no parent is created, as this does not go through insert().
    if (auto n = find(existing)) nodes_[absolute(name)] = n;
}

void FakeSystem::lock(const std::string& name) {
    if (auto n = find(name)) n->locked = true;
}

void FakeSystem::make_read_only(const std::string& name) {
    if (auto n = find(name)) n->read_only = true;
}

void FakeSystem::set_owner(const std::string& name, std::uint32_t owner, std::uint32_t group) {
    if (auto n = find(name)) {
        n->owner = owner;
        n->group = group;
    }
}

void FakeSystem::fail_syncs(const std::string& name, int error) {
    if (auto n = find(name)) n->sync_error = error;
}

// Needs kInput to be in the tree still. The position of the open standard input does not move.
void FakeSystem::set_input(const std::string& bytes) { find(kInput)->content = bytes; }

std::string FakeSystem::walk(const std::string& from, std::string_view name, bool follow_last, int& error) const {
    int hops = 0;
    error = 0;
    return walk(from, name, follow_last, error, hops);
}

// Returns the absolute path a name leads to, or an empty string with error set. A last component
// that does not exist is no error: its path is returned so that a caller can create it there, and
// callers must look it up in nodes_ themselves.
std::string FakeSystem::walk(const std::string& from, std::string_view name, bool follow_last, int& error,
                             int& hops) const {
    std::string at = !name.empty() && name[0] == '/' ? "/" : from;
    std::vector<std::string_view> parts;
    std::size_t p = 0;
    // A trailing slash gives an empty last part. In "a/b/" b is then not the last one, so a link
    // there is followed and anything but a directory is ENOTDIR.
    while (p <= name.size()) {
        std::size_t q = name.find('/', p);
        if (q == std::string_view::npos) q = name.size();
        parts.push_back(name.substr(p, q - p));
        p = q + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view c = parts[i];
        const bool last = i + 1 == parts.size();
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            // Climbs from the place reached so far, after links. If /work/l links to /data/x,
            // "l/../f" from /work is /data/f, while normalised() would make it /work/f.
            at = parent_of(at);
            continue;
        }
        const std::string next = joined(at, c);
        const auto it = nodes_.find(next);
        if (it == nodes_.end()) {
            if (last) return next;
            error = ENOENT;
            return {};
        }
        const Node& node = *it->second;
        // A link in the middle is followed in any case; follow_last decides about the last one
        // alone.
        if (node.kind == Node::link && (!last || follow_last)) {
            // The count is passed by reference through the recursion, so it covers all links of
            // one lookup. Without it, two links naming each other would recurse without end; here
            // the 41st hop gives ELOOP.
            if (++hops > 40) {
                error = ELOOP;
                return {};
            }
            // A relative target starts at the directory that holds the link, not at the one the
            // lookup began in. Chains of links are followed to their end inside this call.
            const std::string target = walk(at, node.target, true, error, hops);
            // An empty result already has its error set. For the last component the target may be
            // missing, so opening a dangling link to write creates the file it names.
            if (target.empty() || last) return target;
            // More components follow, so the target has to exist and be a directory.
            const auto t = nodes_.find(target);
            if (t == nodes_.end() || t->second->kind != Node::directory) {
                error = t == nodes_.end() ? ENOENT : ENOTDIR;
                return {};
            }
            at = target;
            continue;
        }
        if (!last && node.kind != Node::directory) {
            error = ENOTDIR;
            return {};
        }
        at = next;
    }
    return at;
}

// Drops the error code: callers see an empty string, which matches no key in nodes_.
std::string FakeSystem::resolve(std::string_view name, bool follow_last) const {
    int error = 0;
    return walk(start_directory(), c_name(name), follow_last, error);
}

std::string FakeSystem::resolve_in(platform::Directory* parent, std::string_view name, bool follow_last,
                                   int& error) const {
    name = c_name(name);
    // As with openat, an absolute name ignores the parent, and no parent means the current
    // directory.
    if (!parent || (!name.empty() && name[0] == '/')) return walk(start_directory(), name, follow_last, error);
    // The cast is unchecked: parent must have come from open_directory() of this fake.
    const std::string& from = static_cast<FakeDirectory*>(parent)->path();
    const auto it = nodes_.find(from);
    // walk() does not check the directory it starts from, so a removed one has to be caught here.
    if (it == nodes_.end() || it->second->kind != Node::directory) {
        error = ENOENT;  // the directory was removed
        return {};
    }
    return walk(from, name, follow_last, error);
}

std::shared_ptr<FakeSystem::Node> FakeSystem::find(std::string_view name, bool follow_last) const {
    // A name with a NUL byte is refused here, while resolve() would cut it and find a different
    // file.
    if (name.find('\0') != std::string_view::npos || name.empty()) return nullptr;
    const std::string path = resolve(name, follow_last);
    auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : it->second;
}

std::optional<std::string> FakeSystem::content(const std::string& name) const {
    auto n = find(name);
    // Missing and not a regular file both give nullopt; an empty file gives an empty string.
    if (!n || n->kind != Node::file) return std::nullopt;
    return n->content;
}

// The last link is not followed, so a dangling link exists.
bool FakeSystem::exists(const std::string& name) const { return find(name, false) != nullptr; }

std::vector<std::string> FakeSystem::entries(const std::string& directory) const {
    const std::string dir = resolve(directory, true);
    // The closing slash keeps "/work2" out of a listing of "/work".
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    std::vector<std::string> out;
    if (dir.empty()) return out;
    // nodes_ is ordered by path, so everything below the directory is one run of keys, and names
    // come out sorted.
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        const std::string rest = it->first.substr(prefix.size());
        // Keeps direct entries: for "/work", "/work/a" gives "a" and "/work/a/b" is dropped. An
        // empty rest is the root itself, met when listing "/".
        if (!rest.empty() && rest.find('/') == std::string::npos) out.push_back(rest);
    }
    return out;
}

std::vector<platform::EntryKind> FakeSystem::entry_kinds(const std::string& directory,
                                                         const std::vector<std::string>& names) const {
    std::vector<platform::EntryKind> kinds;
    for (const std::string& n : names) {
        // Looks the path up as it stands, so directory must already be resolved; a path through a
        // link would find nothing.
        const auto it = nodes_.find(joined(directory, n));
        // One kind is pushed per name, found or not, to keep step with names. A missing name stays
        // unknown, and links are reported as unknown too.
        platform::EntryKind k = platform::EntryKind::unknown;
        if (it != nodes_.end()) {
            switch (it->second->kind) {
                case Node::file: k = platform::EntryKind::regular; break;
                case Node::directory: k = platform::EntryKind::directory; break;
                case Node::link: k = platform::EntryKind::unknown; break;
                case Node::fifo:
                case Node::device: k = platform::EntryKind::other; break;
            }
        }
        kinds.push_back(k);
    }
    return kinds;
}

std::optional<platform::FileStatus> FakeSystem::status_of(const std::string& name) const {
    auto n = find(name);
    if (!n) return std::nullopt;
    return status_of_node(*n);
}

bool FakeSystem::lock_held(const std::string& name) const {
    auto n = find(name);
    return n && n->lock_holder != nullptr;
}

platform::FileStatus FakeSystem::status_of_node(const Node& n) const {
    platform::FileStatus s;
    s.identity = {1, n.inode};
    s.kind = n.kind == Node::file        ? platform::FileKind::regular
             : n.kind == Node::directory ? platform::FileKind::directory
             : n.kind == Node::link      ? platform::FileKind::link
                                         : platform::FileKind::other;
    // The stored mode is kept, and only the status shows 0.
    s.mode = n.locked ? 0 : n.mode;
    s.owner = n.owner;
    s.group = n.group;
    // A link's target is held apart from content, so links report size 0, as directories do.
    s.size = n.content.size();
    s.modified_ns = n.modified;
    s.changed_ns = n.changed;
    return s;
}

std::string FakeSystem::output() const { return output_node_->content; }
std::string FakeSystem::error() const { return error_node_->content; }

void FakeSystem::fail_writes_after(const std::string& name, std::size_t bytes, int error) {
    auto n = find(name);
    if (!n) {
        // Creates a missing file empty, so a failure can be set up before the program under test
        // makes the file. It then exists, which matters for opens that expect it not to.
        add_file(name, "");
        n = find(name);
    }
    n->write_limit = bytes;
    n->write_error = error;
}

void FakeSystem::fail_reads_at(const std::string& name, std::size_t offset, int error) {
    if (auto n = find(name)) {
        n->read_limit = offset;
        n->read_error = error;
    }
}

void FakeSystem::fail_listing(const std::string& name) {
    if (auto n = find(name)) n->listing_fails = true;
}

void FakeSystem::note_call(const std::string& call) {
    // Callers announce a call before acting on it, so the hook can change the tree in between.
    if (call_hook_) call_hook_(call);
}

std::unique_ptr<platform::File> FakeSystem::open_in(platform::Directory* parent, std::string_view given,
                                                    platform::OpenMode mode, int& error) {
    using platform::OpenMode;
    // The letter goes into the hook and log text, so a change here changes what is compared with
    // those lines.
    const char* letter = mode == OpenMode::read               ? "r"
                         : mode == OpenMode::read_regular     ? "R"
                         : mode == OpenMode::read_listed      ? "L"
                         : mode == OpenMode::write            ? "w"
                         : mode == OpenMode::append           ? "a"
                         : mode == OpenMode::update           ? "u"
                         : mode == OpenMode::update_no_follow ? "U"
                                                              : "l";
    const std::string line = std::string("open ") + letter + " " + std::string(given);
    note_call(line);
    // The comma sets error and returns null in one statement; the refusals below use the same
    // form.
    if (given.empty()) return error = ENOENT, nullptr;
    if (too_long(given)) return error = ENAMETOOLONG, nullptr;
    // In these two modes a link as the last component is found as a link and refused with ELOOP
    // below.
    const bool follow_last = mode != OpenMode::update_no_follow && mode != OpenMode::lock;
    const std::string path = resolve_in(parent, given, follow_last, error);
    if (path.empty()) return nullptr;
    const auto found = nodes_.find(path);
    std::shared_ptr<Node> n = found == nodes_.end() ? nullptr : found->second;
    // Anything but a regular file is looked at and never opened.
    if ((mode == OpenMode::read_regular || mode == OpenMode::read_listed) && n && n->kind != Node::file &&
        n->kind != Node::directory) {
        // Refused ahead of the log entry, so the log shows no open for it, though the hook has
        // been told.
        return error = ENXIO, nullptr;
    }
    // Names that could not be resolved have returned already and do not appear in the log.
    // Refusals from here on do.
    log_.push_back(line);
    if (n && n->kind == Node::link) return error = ELOOP, nullptr;  // not followed, or dangling
    if (mode == OpenMode::read || mode == OpenMode::read_regular || mode == OpenMode::read_listed) {
        if (!n) return error = ENOENT, nullptr;
        // Reading looks at locked alone; read_only matters when a handle is to write or a file is
        // to be created.
        if (n->locked) return error = EACCES, nullptr;
        if (n->kind == Node::directory) return error = EISDIR, nullptr;
        error = 0;
        return std::make_unique<FakeFile>(*this, n, false, true, false, std::string(given));
    }
    if (n && n->kind == Node::directory) return error = EISDIR, nullptr;
    if (n && n->locked) return error = EACCES, nullptr;
    // Updating needs an existing file and keeps its content. The handle can write but not read,
    // and starts at position 0.
    if (mode == OpenMode::update || mode == OpenMode::update_no_follow) {
        if (!n) return error = ENOENT, nullptr;
        if (n->read_only) return error = EACCES, nullptr;
        error = 0;
        return std::make_unique<FakeFile>(*this, n, false, false, true, std::string(given));
    }
    // A lock file that cannot be written is opened for reading instead, as a lock can be taken
    // through such a handle; write() on it gives EBADF.
    if (mode == OpenMode::lock && n && n->read_only) {
        error = 0;
        return std::make_unique<FakeFile>(*this, n, false, true, false, std::string(given));
    }
    if (n && n->read_only) return error = EACCES, nullptr;
    // Writing, appending and locking create a missing file. The parent is checked first because
    // insert() would quietly make one.
    if (!n) {
        auto parent_node = nodes_.find(parent_of(path));
        if (parent_node == nodes_.end() || parent_node->second->kind != Node::directory) {
            return error = ENOENT, nullptr;
        }
        if (parent_node->second->locked || parent_node->second->read_only) return error = EACCES, nullptr;
        auto fresh = std::make_shared<Node>();
        // Passes a copy of the pointer, so fresh still refers to the node now in the tree.
        insert(path, fresh);
        n = fresh;
    } else if (mode == OpenMode::write) {
        // Empties the shared node, so handles already open on the file see it empty as well.
        // Append and lock leave the content.
        n->content.clear();
        n->modified = n->changed = tick();
    }
    error = 0;
    return std::make_unique<FakeFile>(*this, n, mode == OpenMode::append, true, true, std::string(given));
}

std::unique_ptr<platform::Directory> FakeSystem::open_directory(platform::Directory* parent, std::string_view given,
                                                                int& error) {
    note_call("opendir " + std::string(given));
    if (given.empty()) return error = ENOENT, nullptr;
    if (too_long(given)) return error = ENAMETOOLONG, nullptr;
    const std::string path = resolve_in(parent, given, true, error);
    if (path.empty()) return nullptr;
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return error = ENOENT, nullptr;
    if (it->second->kind != Node::directory) return error = ENOTDIR, nullptr;
    if (it->second->locked) return error = EACCES, nullptr;
    error = 0;
    // The handle holds the node and not the name, so it stays on this directory when that is
    // renamed.
    return std::make_unique<FakeDirectory>(it->second);
}

std::unique_ptr<platform::DirectoryListing> FakeSystem::list_open_directory(platform::Directory& directory) {
    // The present path of the directory, which may differ from the name it was opened by.
    const std::string& path = static_cast<FakeDirectory&>(directory).path();
    note_call("list " + path);
    log_.push_back("list " + path);
    const auto it = nodes_.find(path);
    if (it == nodes_.end() || it->second->kind != Node::directory || it->second->locked) return nullptr;
    std::vector<std::string> names = entries(path);
    std::vector<platform::EntryKind> kinds = entry_kinds(path, names);
    return std::make_unique<FakeListing>(std::move(names), std::move(kinds), directory.identity(),
                                         it->second->listing_fails);
}

// The values of StandardFile must match the order in which the constructor fills standard_.
platform::File& FakeSystem::standard_file(platform::StandardFile which) { return *standard_[static_cast<int>(which)]; }

std::unique_ptr<platform::DirectoryListing> FakeSystem::list_directory(std::string_view name) {
    note_call("list " + std::string(name));
    log_.push_back("list " + std::string(name));
    if (too_long(name)) return nullptr;
    std::shared_ptr<Node> n = find(name);
    if (!n || n->kind != Node::directory || n->locked) return nullptr;
    std::vector<std::string> names = entries(std::string(name));
    // entries() resolves the name itself, but entry_kinds() does not, so the resolved path is
    // passed.
    std::vector<platform::EntryKind> kinds = entry_kinds(resolve(name, true), names);
    return std::make_unique<FakeListing>(std::move(names), std::move(kinds), platform::FileIdentity{1, n->inode},
                                         n->listing_fails);
}

// Goes to the hook but not to the log. All failures give nullopt, so the cause is not known to the
// caller.
std::optional<platform::FileStatus> FakeSystem::status(std::string_view name) {
    note_call("stat " + std::string(name));
    if (too_long(name)) return std::nullopt;
    std::shared_ptr<Node> n = find(name);
    if (!n) return std::nullopt;
    return status_of_node(*n);
}

std::optional<platform::FileStatus> FakeSystem::link_status_in(platform::Directory* parent, std::string_view name) {
    note_call("lstat " + std::string(name));
    if (name.empty() || too_long(name)) return std::nullopt;
    int error = 0;
    // The last link is not followed, so the status is that of the link itself. Links on the way
    // there still are.
    const std::string path = resolve_in(parent, name, false, error);
    const auto it = path.empty() ? nodes_.end() : nodes_.find(path);
    if (it == nodes_.end()) return std::nullopt;
    return status_of_node(*it->second);
}

int FakeSystem::make_directory(std::string_view name) {
    note_call("mkdir " + std::string(name));
    log_.push_back("mkdir " + std::string(name));
    const std::string path = resolve(name, true);
    if (path.empty()) return -ENOENT;
    if (nodes_.count(path)) return -EEXIST;
    auto parent = nodes_.find(parent_of(path));
    // walk() does not check its starting directory, so the parent can be missing when cwd_ names
    // no directory. add_directory() would create it without a word.
    if (parent == nodes_.end()) return -ENOENT;
    if (parent->second->kind != Node::directory) return -ENOTDIR;
    if (parent->second->locked || parent->second->read_only) return -EACCES;
    add_directory(path);
    return 0;
}

int FakeSystem::remove_file(std::string_view name) {
    note_call("remove " + std::string(name));
    log_.push_back("remove " + std::string(name));
    const std::string path = resolve(name, false);
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return -ENOENT;
    if (it->second->kind == Node::directory) return -EISDIR;
    // Takes away the name alone. Open handles and other hard links still reach the content, and a
    // link is removed without touching its target.
    nodes_.erase(it);
    return 0;
}

// A directory moves with everything below it; open handles on what moved
// reach it at its new place.
int FakeSystem::rename(std::string_view from, std::string_view to, bool replace) {
    note_call("rename " + std::string(from) + " " + std::string(to));
    log_.push_back("rename " + std::string(from) + " " + std::string(to));
    if (rename_error_) return -rename_error_;
    if (too_long(from) || too_long(to)) return -ENAMETOOLONG;
    // Links are not followed at the end, so a link is itself moved or replaced.
    const std::string f = resolve(from, false), t = resolve(to, false);
    if (f.empty() || t.empty()) return -ENOENT;
    auto it = nodes_.find(f);
    if (it == nodes_.end()) return -ENOENT;
    // Comes before the check for an existing target, so renaming a path to itself succeeds also
    // without replace.
    if (f == t) return 0;
    // A directory cannot move below itself: "/a" to "/a/b" is refused. The slash in the comparison
    // lets "/a" to "/ab" through.
    if (t.compare(0, f.size() + 1, f + "/") == 0) return -EINVAL;
    const auto there = nodes_.find(t);
    if (there != nodes_.end() && !replace) return -EEXIST;
    // A directory in the way is never replaced, even an empty one.
    if (there != nodes_.end() && there->second->kind == Node::directory) return -EISDIR;
    if (!nodes_.count(parent_of(t))) return -ENOENT;
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
    const std::string below = f + "/";
    // Everything below is taken out first and put back afterwards, so the loop does not meet
    // entries it has just moved.
    for (auto b = nodes_.lower_bound(below); b != nodes_.end() && b->first.compare(0, below.size(), below) == 0;) {
        // From "/a" to "/b", "/a/x/y" becomes "/b" followed by "/x/y".
        moved.emplace_back(t + b->first.substr(f.size()), b->second);
        b = nodes_.erase(b);
    }
    // Still valid: erasing from a map spares other iterators, and the loop removed only keys
    // starting with "/" after f.
    std::shared_ptr<Node> n = it->second;
    nodes_.erase(f);
    moved.emplace_back(t, std::move(n));
    for (auto& [path, node] : moved) {
        // Without this, open directory handles would go on resolving names at the old place.
        if (node->kind == Node::directory) node->path = path;
        nodes_[path] = std::move(node);
    }
    return 0;
}

int FakeSystem::rename_no_replace(std::string_view from, std::string_view to) { return rename(from, to, false); }
int FakeSystem::rename_replace(std::string_view from, std::string_view to) { return rename(from, to, true); }

int FakeSystem::sync_directory(std::string_view name) {
    log_.push_back("sync " + std::string(name));
    return find(name) ? 0 : -ENOENT;
}

int FakeSystem::sync_open_directory(platform::Directory&) {
    note_call("sync open directory");
    log_.push_back("sync open directory");
    // Counts from 1, so a setting of 3 makes the third sync fail and lets those before and after
    // it succeed.
    return ++directory_syncs_ == failing_directory_sync_ ? -directory_sync_error_ : 0;
}

std::string FakeSystem::resolve_links(std::string_view name) {
    const std::string path = resolve(name, true);
    // A name that cannot be resolved comes back unchanged. One whose last component is missing
    // still gives an absolute path.
    return path.empty() ? std::string(name) : path;
}

std::unique_ptr<platform::File> FakeSystem::create_temporary(std::string_view directory, std::string_view prefix,
                                                             std::string& name, int& error) {
    note_call("mkstemp " + std::string(directory));
    if (temporary_error_) return error = temporary_error_, nullptr;
    std::string dir(directory);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::shared_ptr<Node> d = find(directory);
    if (!d || d->kind != Node::directory) return error = ENOENT, nullptr;
    do {
        // The counter is shared with create_temporary_directory() and never goes back, so names
        // are predictable from the order of calls. The search does not follow links, so a dangling
        // link counts as taken.
        name = dir + std::string(prefix) + std::to_string(next_temporary_++);
    } while (find(name, false));
    log_.push_back("temp " + name);
    // Goes through open(), so permission checks apply, and an "open w" line follows the "temp"
    // line in the log.
    std::unique_ptr<platform::File> file = open(name, platform::OpenMode::write, error);
    if (file) file->set_mode(0600);
    return file;
}

int FakeSystem::create_temporary_directory(std::string_view directory, std::string_view prefix, std::string& name) {
    note_call("mkdtemp " + std::string(directory));
    if (temporary_error_) return -temporary_error_;
    std::string dir(directory);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::shared_ptr<Node> d = find(directory);
    if (!d || d->kind != Node::directory) return -ENOENT;
    // Checked here because add_directory() does not look at the parent's permissions.
    if (d->locked || d->read_only) return -EACCES;
    do {
        name = dir + std::string(prefix) + std::to_string(next_temporary_++);
    } while (find(name, false));
    log_.push_back("tempdir " + name);
    add_directory(absolute(name));
    return 0;
}

int FakeSystem::remove_directory(std::string_view name) {
    note_call("rmdir " + std::string(name));
    log_.push_back("rmdir " + std::string(name));
    // Not followed, so a link to a directory gives ENOTDIR.
    const std::string path = resolve(name, false);
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return -ENOENT;
    if (it->second->kind != Node::directory) return -ENOTDIR;
    const std::string below = path + "/";
    // Keys are sorted, so the first one at or after "path/" tells whether anything is below.
    auto first = nodes_.lower_bound(below);
    if (first != nodes_.end() && first->first.starts_with(below)) return -ENOTEMPTY;
    nodes_.erase(it);
    return 0;
}

}  // namespace vx::fake
