// Directory listings, pattern expansion, the name masks and the tree walk.
#include "files/wildcard.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "base/bytes.h"
#include "base/process_state.h"
#include "text/wild_match.h"

namespace vx {

namespace {

void upper_copy(std::string_view name, std::string& out) {
    out.assign(name.data(), name.size());
    case_fold(out, true);
}

Text joined(std::string_view a, std::string_view b) {
    Text t;
    t.reserve(a.size() + b.size());
    t.append(a.data(), a.size());
    t.append(b.data(), b.size());
    return t;
}

// Reads the rest of an open search into a sorted listing, each entry
// named under prefix. A directory that could only be read in part counts
// as one that cannot be listed: a half listing would silently drop inputs.
// The names are gathered into one block and sorted as places in it, so
// that each entry's node is made once, with its whole name, in order.
List gather_entries(platform::DirectoryListing& listing, char key, std::string_view prefix = {}) {
    struct Entry {
        std::uint64_t head;  // the first eight bytes, the first one highest, zeros after a shorter name
        std::size_t at;
        std::size_t size;
        platform::EntryKind kind;
    };
    std::basic_string<char, std::char_traits<char>, CountingAllocator<char>> names;
    std::vector<Entry, CountingAllocator<Entry>> entries;
    std::string_view name;
    platform::EntryKind kind;
    while (listing.next(name, kind)) {
        unsigned char first[8] = {};
        std::memcpy(first, name.data(), name.size() < 8 ? name.size() : 8);
        std::uint64_t head = 0;
        for (const unsigned char c : first) head = head << 8 | c;
        entries.push_back(Entry{head, names.size(), name.size(), kind});
        names.append(name.data(), name.size());
    }
    List out;
    if (listing.failed()) return out;
    const char* const base = names.data();
    // Unsigned byte order; a name that is a prefix of another sorts first.
    // No name holds a NUL byte, so the heads order the names by their first
    // eight bytes, a shorter name first; the bytes after them decide only
    // between names that share all eight.
    std::sort(entries.begin(), entries.end(), [base](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head;
        const std::size_t n = a.size < b.size ? a.size : b.size;
        const int c = n > 8 ? std::memcmp(base + a.at + 8, base + b.at + 8, n - 8) : 0;
        return c != 0 ? c < 0 : a.size < b.size;
    });
    for (const Entry& e : entries) {
        ListNode& n = out.emplace_back();
        n.text.reserve(prefix.size() + e.size);
        n.text.append(prefix.data(), prefix.size());
        n.text.append(base + e.at, e.size);
        n.key = key;
        n.entry_kind = static_cast<std::uint8_t>(e.kind);
    }
    return out;
}

// The string a directory's entries are named under: the name with one "/".
Text entry_prefix(std::string_view dir) {
    return (!dir.empty() && dir.back() == '/') ? to_text(dir) : joined(dir, "/");
}

}  // namespace

List list_directory(platform::System& system, std::string_view dir, char key) {
    std::unique_ptr<platform::DirectoryListing> listing = system.list_directory(dir);
    if (!listing) return {};
    return gather_entries(*listing, key);
}

std::optional<Text> existing_dir_part(platform::System& system, std::string_view path) {
    if (path.empty()) return to_text(".");
    Text probe = entry_prefix(path);
    if (platform::is_directory(system, probe)) return probe;
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos) return to_text(".");
    Text cut = to_text(path.substr(0, last + 1));
    if (platform::is_directory(system, cut)) return cut;
    return std::nullopt;
}

bool has_no_extension(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return !last.empty() && last.find('.') == std::string_view::npos;
}

List expand_pattern(platform::System& system, std::string_view pattern, char key) {
    std::optional<Text> dir = existing_dir_part(system, pattern);
    if (!dir) return {};
    List entries = list_directory(system, *dir, key);
    if (entries.empty()) return entries;

    const bool is_dot = *dir == ".";
    std::string mask;
    if (*dir == pattern || dir->size() > pattern.size()) {
        mask = "*";  // the pattern named a directory (or was empty)
    } else {
        upper_copy(is_dot ? pattern : pattern.substr(dir->size()), mask);
    }

    // The extensionless rule: a name without an extension also counts as
    // the name followed by a dot.
    std::string_view stem = pattern;
    while (!stem.empty() && stem.back() == '*') stem.remove_suffix(1);
    const bool extensionless = stem.size() > 1 && stem.back() == '.';

    std::string upper;
    for (auto it = entries.begin(); it != entries.end();) {
        upper_copy(it->text, upper);
        bool keep = wild_match(upper, mask);
        if (!keep && extensionless && has_no_extension(upper)) {
            upper.push_back('.');
            keep = wild_match(upper, mask);
        }
        it = keep ? std::next(it) : entries.erase(it);
    }
    if (!is_dot) {
        for (ListNode& n : entries) n.text = joined(*dir, n.text);
    }
    return entries;
}

List expand_patterns(platform::System& system, const List& patterns, char key) {
    List out;
    for (const ListNode& p : patterns) {
        if (!p.has_text) continue;
        List found = expand_pattern(system, p.text, key);
        list_concat(out, found);
    }
    return out;
}

List directory_entries(platform::System& system, std::string_view dir, char key) {
    if (dir.empty()) return {};
    const Text prefix = entry_prefix(dir);
    std::unique_ptr<platform::DirectoryListing> listing = system.list_directory(prefix);
    if (!listing) return {};
    return gather_entries(*listing, key, prefix);
}

bool matches_all_masks(std::string_view name, const List& masks) {
    for (const ListNode& m : masks) {
        if (m.has_text && !wild_match(name, m.text)) return false;
    }
    return true;
}

bool matches_any_mask(std::string_view name, const List& masks) {
    for (const ListNode& m : masks) {
        if (m.has_text && wild_match(name, m.text)) return true;
    }
    return false;
}

bool admit_input_name(std::string_view name, const List& include_masks, const List& exclude_masks,
                      std::string& room) {
    // Without masks every name is admitted: no copy is made.
    if (include_masks.empty() && exclude_masks.empty()) return true;
    upper_copy(name, room);
    return matches_all_masks(room, include_masks) && !matches_any_mask(room, exclude_masks);
}

bool admit_input_name(std::string_view name, const List& include_masks, const List& exclude_masks) {
    std::string upper;
    return admit_input_name(name, include_masks, exclude_masks, upper);
}

void WalkPath::leave_to(platform::System& system, std::string_view name) {
    std::size_t common = 0;
    const std::size_t n = name.size() < path_.size() ? name.size() : path_.size();
    while (common < n && name[common] == path_[common]) ++common;
    if (levels_.empty() || levels_.back().prefix_length <= common) return;
    std::shared_ptr<platform::Directory> below;  // the handle of the last level left
    while (!levels_.empty() && levels_.back().prefix_length > common) {
        if (levels_.back().handle) below = std::move(levels_.back().handle);
        levels_.pop_back();
    }
    path_.resize(levels_.empty() ? 0 : levels_.back().prefix_length);
    if (!levels_.empty() && !levels_.back().handle) reopen_innermost(system, std::move(below));
}

void WalkPath::reopen_innermost(platform::System& system, std::shared_ptr<platform::Directory> below) {
    const std::size_t target = levels_.size() - 1;
    int error = 0;
    // The way up: the parent of the directory just left, when that is the
    // one listed (it is not when the walk came down through a link).
    if (below) {
        std::unique_ptr<platform::Directory> up = system.open_directory(below.get(), "..", error);
        if (up && up->identity() == levels_[target].id) {
            levels_[target].handle = std::move(up);
            return;
        }
    }
    // The way down, from the nearest outer level with a handle (or from the
    // current directory), each step checked against what was listed.
    std::size_t from = target;
    while (from > 0 && !levels_[from - 1].handle) --from;
    std::unique_ptr<platform::Directory> step;
    for (std::size_t i = from; i <= target; ++i) {
        platform::Directory* parent = i == 0 ? nullptr : (i == from ? levels_[i - 1].handle.get() : step.get());
        const std::size_t start = i == 0 ? 0 : levels_[i - 1].prefix_length;
        std::string_view component = std::string_view(path_).substr(start, levels_[i].prefix_length - start);
        if (i > 0 && component.size() > 1 && component.back() == '/') component.remove_suffix(1);
        step = system.open_directory(parent, component, error);
        if (!step || step->identity() != levels_[i].id) return;  // entries then open by their names
    }
    levels_[target].handle = std::move(step);
}

bool WalkPath::inside(const platform::FileIdentity& id) const {
    for (const Level& l : levels_) {
        if (l.id == id) return true;
    }
    return false;
}

platform::Directory* WalkPath::directory_of(std::string_view name, std::string_view& rest) const {
    if (levels_.empty() || !levels_.back().handle) return nullptr;
    const std::size_t length = levels_.back().prefix_length;
    if (name.size() <= length || name.substr(0, length) != std::string_view(path_).substr(0, length)) return nullptr;
    rest = name.substr(length);
    return levels_.back().handle.get();
}

std::shared_ptr<platform::Directory> WalkPath::shared_directory_of(std::string_view name,
                                                                  std::string_view& rest) const {
    if (!directory_of(name, rest)) return nullptr;
    return levels_.back().handle;
}

std::unique_ptr<platform::File> WalkPath::open(platform::System& system, std::string_view name,
                                               platform::OpenMode mode, int& error) {
    std::string_view rest;
    if (platform::Directory* parent = directory_of(name, rest)) return system.open_in(parent, rest, mode, error);
    return system.open(name, mode, error);
}

std::optional<platform::FileStatus> WalkPath::link_status(platform::System& system, std::string_view name) {
    std::string_view rest;
    if (platform::Directory* parent = directory_of(name, rest)) return system.link_status_in(parent, rest);
    return system.link_status_in(nullptr, name);
}

std::unique_ptr<platform::Directory> WalkPath::open_directory(platform::System& system, std::string_view name,
                                                              int& error) {
    std::string_view rest;
    if (platform::Directory* parent = directory_of(name, rest)) return system.open_directory(parent, rest, error);
    return system.open_directory(nullptr, name, error);
}

void WalkPath::enter(std::string_view prefix, std::unique_ptr<platform::Directory> directory, bool linked) {
    // The level the walk goes down from gives up its handle when it is
    // past the outer ones; it is opened again on the way back.
    if (levels_.size() > kHeldLevels) levels_.back().handle.reset();
    const platform::FileIdentity id = directory->identity();
    path_.assign(prefix.data(), prefix.size());
    levels_.push_back(Level{prefix.size(), id, std::move(directory), linked});
}

std::vector<platform::FileIdentity, CountingAllocator<platform::FileIdentity>> WalkPath::identities() const {
    std::vector<platform::FileIdentity, CountingAllocator<platform::FileIdentity>> ids;
    ids.reserve(levels_.size());
    for (const Level& l : levels_) ids.push_back(l.id);
    return ids;
}

std::string_view WalkPath::link_prefix() const {
    for (const Level& l : levels_) {
        if (l.linked) return std::string_view(path_).substr(0, l.prefix_length);
    }
    return {};
}

void WalkPath::clear() {
    levels_.clear();
    levels_.shrink_to_fit();
    path_.clear();
    path_.shrink_to_fit();
}

bool mask_prefix_ok(const char* name, const List& masks) {
    if (masks.empty()) return true;
    if (!name) return false;
    const std::size_t name_len = std::strlen(name);
    for (const ListNode& mask : masks) {
        if (!mask.has_text) continue;
        std::string_view m = mask.text;
        const std::size_t star = m.find('*');
        const std::string_view fixed = star == std::string_view::npos ? m : m.substr(0, star);
        if (star == std::string_view::npos && name_len > m.size()) return false;
        const std::size_t n = name_len < fixed.size() ? name_len : fixed.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (name[i] != fixed[i] && fixed[i] != '?') return false;
        }
    }
    return true;
}

// Whether a directory named so is one the walk goes into by the masks.
bool descent_admitted(std::string_view name, const List& include_masks, const List& exclude_masks,
                      std::string& upper) {
    upper_copy(name, upper);
    return mask_prefix_ok(upper.c_str(), include_masks) && !matches_any_mask(upper, exclude_masks);
}

bool descend_into(platform::System& system, List& input_files, List::iterator current, WalkPath& walk, const List& include_masks,
                  const List& exclude_masks, ListingAhead* ahead) {
    const std::string_view name = current->text;
    if (name.empty()) return false;
    std::string upper;
    if (!descent_admitted(name, include_masks, exclude_masks, upper)) return false;

    // The name comes from the walk's own list, so the directories it is not
    // inside can be dropped before asking whether it leads back into one.
    walk.leave_to(system, name);
    const Text prefix = entry_prefix(name);
    bool linked = false;
    if (current->key == kFoundName) {
        const std::optional<platform::FileStatus> itself = walk.link_status(system, name);
        linked = itself && itself->kind == platform::FileKind::link;
    }
    int error = 0;
    std::unique_ptr<platform::Directory> directory = walk.open_directory(system, name, error);
    if (!directory) return false;
    // The identity comes from the open directory itself, so a link changed
    // between the test and the listing cannot slip a loop past the test.
    if (walk.inside(directory->identity())) return false;
    List entries;
    const bool listed_ahead = ahead && ahead->take(prefix, directory->identity(), entries);
    if (!listed_ahead) {
        std::unique_ptr<platform::DirectoryListing> listing = system.list_open_directory(*directory);
        if (!listing) return false;
        entries = gather_entries(*listing, kFoundName, prefix);
    }
    if (entries.empty()) return false;
    walk.enter(prefix, std::move(directory), linked);
    if (ahead && !listed_ahead) ahead->begin_under(walk, prefix, entries);
    list_insert_after(input_files, current, entries);
    return true;
}

ListingAhead::ListingAhead(platform::System& system, const List& include_masks, const List& exclude_masks)
    : system_(system), include_masks_(include_masks), exclude_masks_(exclude_masks) {}

ListingAhead::~ListingAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ListingAhead::begin_under(const WalkPath& walk, std::string_view prefix, const List& entries) {
    std::shared_ptr<platform::Directory> handle = walk.innermost();
    if (!handle) return;
    // Listing ahead only saves time: where it cannot be had (no memory, no
    // thread), the walk lists each directory itself.
    try {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (walking() || !listed_.empty()) return;
            Level top{std::move(handle), to_text(prefix), {}, 0};
            for (const ListNode& n : entries) {
                if (n.entry_kind == static_cast<std::uint8_t>(platform::EntryKind::directory)) {
                    top.directories.push_back(to_text(std::string_view(n.text).substr(prefix.size())));
                }
            }
            if (top.directories.empty()) return;
            chain_ = walk.identities();
            root_ = top.prefix;
            ++subtree_;
            levels_.push_back(std::move(top));
        }
        // Made at the first subtree, so that a run that walks no tree makes none.
        if (!thread_.joinable()) thread_ = std::thread([this] { list_ahead(); });
    } catch (const std::bad_alloc&) {
        stop_subtree();
    } catch (const std::system_error&) {
        stop_subtree();
    }
    changed_.notify_all();
}

void ListingAhead::stop_subtree() {
    const std::lock_guard<std::mutex> lock(mutex_);
    levels_.clear();
    chain_.clear();
    root_.clear();
}

bool ListingAhead::room() const {
    return listed_.empty() || (listed_.size() < kAhead && listed_entries_ < kAheadEntries);
}

// Prefixes of one subtree are compared name by name below its root: a
// directory comes before what lies in it, and what lies in it before the
// entries that sort after it.
bool ListingAhead::before(std::string_view a, std::string_view b) const {
    a.remove_prefix(root_.size());
    b.remove_prefix(root_.size());
    while (!a.empty() && !b.empty()) {
        const std::string_view x = a.substr(0, a.find('/'));
        const std::string_view y = b.substr(0, b.find('/'));
        if (x != y) {
            const std::size_t n = x.size() < y.size() ? x.size() : y.size();
            const int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
            return c != 0 ? c < 0 : x.size() < y.size();
        }
        a.remove_prefix(x.size() < a.size() ? x.size() + 1 : a.size());
        b.remove_prefix(y.size() < b.size() ? y.size() + 1 : b.size());
    }
    return a.empty() && !b.empty();
}

bool ListingAhead::take(std::string_view prefix, const platform::FileIdentity& id, List& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (root_.empty() || prefix.size() <= root_.size() || !prefix.starts_with(root_)) return false;
    for (;;) {
        // What comes before the directory in the walk, the walk has passed.
        bool dropped = false;
        while (!listed_.empty() && before(listed_.front().prefix, prefix)) {
            listed_entries_ -= listed_.front().entries.size();
            listed_.pop_front();
            dropped = true;
        }
        if (dropped) changed_.notify_all();
        if (!listed_.empty()) {
            Listed& front = listed_.front();
            if (front.prefix != prefix) return false;
            const bool same = front.id == id;
            if (same) out = std::move(front.entries);
            listed_entries_ -= front.entries.size();
            listed_.pop_front();
            lock.unlock();
            changed_.notify_all();
            return same;
        }
        // Nothing listed yet: the directory's listing may still come while
        // the walk ahead has not gone past it.
        if (!walking() || (listing_now_ && before(prefix, listing_prefix_))) return false;
        changed_.wait(lock);
    }
}

// The thread's loop: the next directory of the subtree, in the order of the
// walk, listed outside the lock whenever there is room for it.
void ListingAhead::list_ahead() {
    const ThreadAllocations counted;
    std::string upper;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || (!levels_.empty() && room()); });
        if (stopping_) return;
        Level& top = levels_.back();
        if (top.next == top.directories.size()) {
            levels_.pop_back();
            if (!chain_.empty()) chain_.pop_back();
            if (levels_.empty()) chain_.clear();
            changed_.notify_all();
            continue;
        }
        const std::size_t subtree = subtree_;
        const std::size_t depth = levels_.size();
        std::shared_ptr<platform::Directory> parent = top.handle;
        try {
            Listed made;
            Names directories;
            std::unique_ptr<platform::Directory> directory;
            const Text name = std::move(top.directories[top.next++]);
            made.prefix = top.prefix + name + "/";
            listing_prefix_ = made.prefix;
            listing_now_ = true;
            const Identities chain = chain_;
            lock.unlock();
            changed_.notify_all();
            bool listed = false;
            if (descent_admitted(std::string_view(made.prefix).substr(0, made.prefix.size() - 1), include_masks_,
                                 exclude_masks_, upper)) {
                int error = 0;
                directory = system_.open_directory(parent.get(), name, error);
                parent.reset();
                bool loop = false;
                if (directory) {
                    made.id = directory->identity();
                    for (const platform::FileIdentity& i : chain) loop = loop || i == made.id;
                }
                if (directory && !loop) {
                    if (std::unique_ptr<platform::DirectoryListing> listing =
                            system_.list_open_directory(*directory)) {
                        made.entries = gather_entries(*listing, kFoundName, made.prefix);
                    }
                    for (const ListNode& n : made.entries) {
                        if (depth < kDepth &&
                            n.entry_kind == static_cast<std::uint8_t>(platform::EntryKind::directory)) {
                            directories.push_back(to_text(std::string_view(n.text).substr(made.prefix.size())));
                        }
                    }
                    listed = !made.entries.empty();
                }
            }
            if (directories.empty()) directory.reset();
            lock.lock();
            listing_now_ = false;
            if (subtree == subtree_ && !stopping_ && listed) {
                listed_entries_ += made.entries.size();
                listed_.push_back(std::move(made));
                if (!directories.empty()) {
                    chain_.push_back(listed_.back().id);
                    levels_.push_back(Level{std::move(directory), listed_.back().prefix, std::move(directories), 0});
                }
            }
        } catch (const std::bad_alloc&) {
            // What could not be listed here, the walk lists itself.
            if (!lock.owns_lock()) lock.lock();
            listing_now_ = false;
        }
        changed_.notify_all();
    }
}

List build_input_files(platform::System& system, const List& f_names, const List& patterns) {
    List names = f_names;
    List found = expand_patterns(system, patterns, kFoundName);
    list_concat(names, found);
    return names;
}

}  // namespace vx
