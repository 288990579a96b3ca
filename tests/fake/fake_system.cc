// The system in memory: paths made absolute and resolved lexically, links
// followed, files shared between the tree and the handles open on them.
#include "fake_system.h"

#include <algorithm>

namespace vx::fake {

struct FakeSystem::Node {
    enum Kind { file, directory, link, fifo, device } kind = file;
    std::string content;
    std::string target;  // a link's
    bool locked = false;
    bool read_only = false;
    int sync_error = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0644;
    std::optional<std::size_t> write_limit;
    int write_error = 0;
    std::optional<std::size_t> read_limit;
    int read_error = 0;
    bool listing_fails = false;
};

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
    ~FakeFile() override { --system_.open_files_; }

    long read(char* buf, std::size_t n) override {
        if (!name_.empty()) system_.note_call("read " + name_);
        if (!readable_) return -EBADF;
        FakeSystem::Node& f = *node_;
        if (f.kind == FakeSystem::Node::device) {
            std::fill_n(buf, n, '\0');
            return static_cast<long>(n);
        }
        std::size_t end = f.content.size();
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
        if (append_) position_ = f.content.size();
        std::size_t k = n;
        if (f.write_limit) {
            if (position_ >= *f.write_limit) return -f.write_error;
            k = std::min(k, *f.write_limit - position_);
        }
        if (!name_.empty() && system_.disk_space_) {
            if (*system_.disk_space_ == 0) return -ENOSPC;
            k = std::min(k, *system_.disk_space_);
            *system_.disk_space_ -= k;
        }
        if (f.content.size() < position_ + k) f.content.resize(position_ + k);
        std::copy_n(p, k, f.content.data() + position_);
        position_ += k;
        return static_cast<long>(k);
    }

    std::optional<platform::FileStatus> status() override {
        if (!name_.empty()) system_.note_call("fstat " + name_);
        platform::FileStatus s;
        s.identity = {1, node_->inode};
        s.kind = node_->kind == FakeSystem::Node::file ? platform::FileKind::regular : platform::FileKind::other;
        s.mode = node_->mode;
        return s;
    }
    bool is_terminal() override { return false; }
    int sync() override {
        if (!name_.empty()) system_.note_call("sync " + name_);
        if (node_->sync_error) return -node_->sync_error;
        return node_->write_limit && node_->content.size() >= *node_->write_limit ? -node_->write_error : 0;
    }
    int lock_exclusive() override { return 0; }
    int set_mode(unsigned mode) override {
        node_->mode = mode;
        return 0;
    }

private:
    FakeSystem& system_;
    std::shared_ptr<FakeSystem::Node> node_;
    bool append_, readable_, writable_;
    std::string name_;  // as opened; empty for the standard streams
    std::size_t position_ = 0;
};

class FakeDirectory final : public platform::Directory {
public:
    FakeDirectory(std::string path, platform::FileIdentity id) : path_(std::move(path)), id_(id) {}
    platform::FileIdentity identity() const override { return id_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;  // absolute, links resolved
    platform::FileIdentity id_;
};

namespace {

class FakeListing final : public platform::DirectoryListing {
public:
    FakeListing(std::vector<std::string> names, platform::FileIdentity id, bool fails)
        : names_(std::move(names)), id_(id), fails_(fails) {}
    bool next(std::string_view& name) override {
        if (fails_ && next_ == 1) {
            failed_ = true;
            return false;
        }
        if (next_ >= names_.size()) return false;
        name = names_[next_++];
        return true;
    }
    bool failed() const override { return failed_; }
    platform::FileIdentity identity() const override { return id_; }

private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    platform::FileIdentity id_;
    bool fails_;
    bool failed_ = false;
};

// The parent of an absolute, normalised path ("/" for a top entry).
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Made absolute from the directory and normalised: runs of "/" made one,
// "." dropped, ".." taking the component before it.
std::string normalised(const std::string& from, std::string_view name) {
    std::vector<std::string> parts;
    std::string all = name.empty() || name[0] != '/' ? from + "/" + std::string(name) : std::string(name);
    std::size_t p = 0;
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

}  // namespace

FakeSystem::FakeSystem() {
    add_directory("/work");
    for (const char* name : {kInput, kOutput, kError}) add_file(name, "");
    standard_[0] = std::make_unique<FakeFile>(*this, find(kInput), false, true, false);
    standard_[1] = std::make_unique<FakeFile>(*this, find(kOutput), true, false, true);
    standard_[2] = std::make_unique<FakeFile>(*this, find(kError), true, false, true);
    output_node_ = find(kOutput);
    error_node_ = find(kError);
    open_files_ = 0;  // the standard streams are not counted
}

FakeSystem::~FakeSystem() {
    for (auto& s : standard_) s.reset();
}

// A name ends at its first NUL byte, as the system calls read it.
std::string FakeSystem::absolute(std::string_view name) const {
    return normalised(cwd_.empty() ? "/" : cwd_, name.substr(0, name.find('\0')));
}

void FakeSystem::insert(const std::string& path, std::shared_ptr<Node> node) {
    if (path != "/" && !nodes_.count(parent_of(path))) add_directory(parent_of(path));
    node->inode = next_inode_++;
    nodes_[path] = std::move(node);
}

void FakeSystem::add_file(const std::string& name, const std::string& content) {
    auto n = std::make_shared<Node>();
    n->content = content;
    insert(absolute(name), std::move(n));
}

void FakeSystem::add_directory(const std::string& name) {
    const std::string path = absolute(name);
    if (nodes_.count(path)) return;
    auto n = std::make_shared<Node>();
    n->kind = Node::directory;
    insert(path, std::move(n));
}

void FakeSystem::add_link(const std::string& name, const std::string& target) {
    auto n = std::make_shared<Node>();
    n->kind = Node::link;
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
    if (auto n = find(existing)) nodes_[absolute(name)] = n;
}

void FakeSystem::lock(const std::string& name) {
    if (auto n = find(name)) n->locked = true;
}

void FakeSystem::make_read_only(const std::string& name) {
    if (auto n = find(name)) n->read_only = true;
}

void FakeSystem::fail_syncs(const std::string& name, int error) {
    if (auto n = find(name)) n->sync_error = error;
}

void FakeSystem::set_input(const std::string& bytes) { find(kInput)->content = bytes; }

std::string FakeSystem::resolved_path(std::string_view name, bool follow_last) const {
    std::string path = absolute(name);
    for (int hops = 0; hops < 40; ++hops) {
        // The first component, from the top, that is a link.
        std::size_t p = 1;
        bool changed = false;
        while (p <= path.size()) {
            std::size_t q = path.find('/', p);
            if (q == std::string::npos) q = path.size();
            const std::string prefix = path.substr(0, q);
            auto it = nodes_.find(prefix);
            const bool last = q == path.size();
            if (it != nodes_.end() && it->second->kind == Node::link && (!last || follow_last)) {
                path = normalised(parent_of(prefix), it->second->target) + path.substr(q);
                changed = true;
                break;
            }
            p = q + 1;
        }
        if (!changed) return path;
    }
    return {};
}

std::shared_ptr<FakeSystem::Node> FakeSystem::find(std::string_view name, bool follow_last) const {
    if (name.find('\0') != std::string_view::npos || name.empty()) return nullptr;
    const std::string path = resolved_path(name, follow_last);
    auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : it->second;
}

std::optional<std::string> FakeSystem::content(const std::string& name) const {
    auto n = find(name);
    if (!n || n->kind != Node::file) return std::nullopt;
    return n->content;
}

bool FakeSystem::exists(const std::string& name) const { return find(name, false) != nullptr; }

std::vector<std::string> FakeSystem::entries(const std::string& directory) const {
    const std::string dir = resolved_path(directory, true);
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    std::vector<std::string> out;
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        const std::string rest = it->first.substr(prefix.size());
        if (!rest.empty() && rest.find('/') == std::string::npos) out.push_back(rest);
    }
    return out;
}

std::string FakeSystem::output() const { return output_node_->content; }
std::string FakeSystem::error() const { return error_node_->content; }

void FakeSystem::fail_writes_after(const std::string& name, std::size_t bytes, int error) {
    auto n = find(name);
    if (!n) {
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
    if (call_hook_) call_hook_(call);
}

std::string FakeSystem::from_directory(platform::Directory* parent, std::string_view name) const {
    if (!parent || (!name.empty() && name[0] == '/')) return std::string(name);
    return static_cast<FakeDirectory*>(parent)->path() + "/" + std::string(name);
}

std::unique_ptr<platform::File> FakeSystem::open_in(platform::Directory* parent, std::string_view given,
                                                    platform::OpenMode mode, int& error) {
    const char* letter = mode == platform::OpenMode::read            ? "r"
                         : mode == platform::OpenMode::read_regular ? "R"
                         : mode == platform::OpenMode::write        ? "w"
                                                                    : "a";
    const std::string line = std::string("open ") + letter + " " + std::string(given);
    note_call(line);
    if (too_long(given)) return error = ENAMETOOLONG, nullptr;
    const std::string name = from_directory(parent, given);
    std::shared_ptr<Node> n = find(name);
    const bool reading = mode == platform::OpenMode::read || mode == platform::OpenMode::read_regular;
    // Anything but a regular file is looked at and never opened.
    if (mode == platform::OpenMode::read_regular && n && n->kind != Node::file && n->kind != Node::directory) {
        return error = ENXIO, nullptr;
    }
    log_.push_back(line);
    if (reading) {
        if (!n) return error = ENOENT, nullptr;
        if (n->locked) return error = EACCES, nullptr;
        if (n->kind == Node::directory) return error = EISDIR, nullptr;
        error = 0;
        return std::make_unique<FakeFile>(*this, n, false, true, false, std::string(given));
    }
    if (n && n->kind == Node::directory) return error = EISDIR, nullptr;
    if (n && (n->locked || n->read_only)) return error = EACCES, nullptr;
    if (!n) {
        const std::string path = resolved_path(name, true);
        auto parent_node = nodes_.find(parent_of(path));
        if (path.empty() || parent_node == nodes_.end() || parent_node->second->kind != Node::directory) {
            return error = ENOENT, nullptr;
        }
        if (parent_node->second->locked || parent_node->second->read_only) return error = EACCES, nullptr;
        auto fresh = std::make_shared<Node>();
        fresh->inode = next_inode_++;
        nodes_[path] = fresh;
        n = fresh;
    } else if (mode == platform::OpenMode::write) {
        n->content.clear();
    }
    error = 0;
    return std::make_unique<FakeFile>(*this, n, mode == platform::OpenMode::append, true, true, std::string(given));
}

std::unique_ptr<platform::Directory> FakeSystem::open_directory(platform::Directory* parent, std::string_view given,
                                                                int& error) {
    note_call("opendir " + std::string(given));
    if (given.empty()) return error = ENOENT, nullptr;
    if (too_long(given)) return error = ENAMETOOLONG, nullptr;
    const std::string name = from_directory(parent, given);
    std::shared_ptr<Node> n = find(name);
    if (!n) return error = ENOENT, nullptr;
    if (n->kind != Node::directory) return error = ENOTDIR, nullptr;
    if (n->locked) return error = EACCES, nullptr;
    error = 0;
    return std::make_unique<FakeDirectory>(resolved_path(name, true), platform::FileIdentity{1, n->inode});
}

std::unique_ptr<platform::DirectoryListing> FakeSystem::list_open_directory(platform::Directory& directory) {
    const std::string& path = static_cast<FakeDirectory&>(directory).path();
    note_call("list " + path);
    log_.push_back("list " + path);
    std::shared_ptr<Node> n = find(path);
    if (!n || n->kind != Node::directory || n->locked) return nullptr;
    return std::make_unique<FakeListing>(entries(path), directory.identity(), n->listing_fails);
}

platform::File& FakeSystem::standard_file(platform::StandardFile which) { return *standard_[static_cast<int>(which)]; }

std::unique_ptr<platform::DirectoryListing> FakeSystem::list_directory(std::string_view name) {
    note_call("list " + std::string(name));
    log_.push_back("list " + std::string(name));
    if (too_long(name)) return nullptr;
    std::shared_ptr<Node> n = find(name);
    if (!n || n->kind != Node::directory || n->locked) return nullptr;
    return std::make_unique<FakeListing>(entries(std::string(name)), platform::FileIdentity{1, n->inode},
                                         n->listing_fails);
}

std::optional<platform::FileStatus> FakeSystem::status(std::string_view name) {
    note_call("stat " + std::string(name));
    if (too_long(name)) return std::nullopt;
    std::shared_ptr<Node> n = find(name);
    if (!n) return std::nullopt;
    platform::FileStatus s;
    s.identity = {1, n->inode};
    s.kind = n->kind == Node::file        ? platform::FileKind::regular
             : n->kind == Node::directory ? platform::FileKind::directory
                                          : platform::FileKind::other;
    s.mode = n->locked ? 0 : n->mode;
    return s;
}

int FakeSystem::make_directory(std::string_view name) {
    note_call("mkdir " + std::string(name));
    log_.push_back("mkdir " + std::string(name));
    const std::string path = resolved_path(name, true);
    if (nodes_.count(path)) return -EEXIST;
    auto parent = nodes_.find(parent_of(path));
    if (parent == nodes_.end()) return -ENOENT;
    if (parent->second->kind != Node::directory) return -ENOTDIR;
    if (parent->second->locked || parent->second->read_only) return -EACCES;
    add_directory(path);
    return 0;
}

int FakeSystem::remove_file(std::string_view name) {
    note_call("remove " + std::string(name));
    log_.push_back("remove " + std::string(name));
    const std::string path = resolved_path(name, false);
    auto it = nodes_.find(path);
    if (it == nodes_.end()) return -ENOENT;
    if (it->second->kind == Node::directory) return -EISDIR;
    nodes_.erase(it);
    return 0;
}

int FakeSystem::rename(std::string_view from, std::string_view to, bool replace) {
    note_call("rename " + std::string(from) + " " + std::string(to));
    log_.push_back("rename " + std::string(from) + " " + std::string(to));
    if (rename_error_) return -rename_error_;
    if (too_long(from) || too_long(to)) return -ENAMETOOLONG;
    const std::string f = resolved_path(from, false), t = resolved_path(to, false);
    auto it = nodes_.find(f);
    if (it == nodes_.end()) return -ENOENT;
    if (nodes_.count(t) && !replace) return -EEXIST;
    if (!nodes_.count(parent_of(t))) return -ENOENT;
    std::shared_ptr<Node> n = it->second;
    nodes_.erase(it);
    nodes_[t] = std::move(n);
    return 0;
}

int FakeSystem::rename_no_replace(std::string_view from, std::string_view to) { return rename(from, to, false); }
int FakeSystem::rename_replace(std::string_view from, std::string_view to) { return rename(from, to, true); }

int FakeSystem::sync_directory(std::string_view name) {
    log_.push_back("sync " + std::string(name));
    return find(name) ? 0 : -ENOENT;
}

std::string FakeSystem::resolve_links(std::string_view name) {
    const std::string path = resolved_path(name, true);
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
        name = dir + std::string(prefix) + std::to_string(next_temporary_++);
    } while (find(name));
    log_.push_back("temp " + name);
    std::unique_ptr<platform::File> file = open(name, platform::OpenMode::write, error);
    if (file) file->set_mode(0600);
    return file;
}

}  // namespace vx::fake
