// Input file lists: directory listings, wildcard patterns expanded into
// sorted names, the include and exclude masks, and the -+0 tree walk with
// its listings made ahead.
//
// Names keep their case for opening and showing; every comparison with a
// pattern mask, a -* mask or a backquote mask is made on an upper-cased
// copy of the name (ASCII letters only), against masks that are upper case.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/list.h"
#include "platform/system.h"

namespace vx {

// The entries of a directory (the name may end with "/"): one node per
// entry, text = the entry name alone, key as given, value 0, sorted by
// unsigned byte comparison. Hidden entries are included, "." and ".." are
// not. Empty when the directory cannot be listed or has no entries.
List list_directory(platform::System& system, std::string_view dir, char key);

// The directory part of a pattern: the path itself with "/" appended
// (unless it ends with one) when it names a directory; else the path cut
// after its last "/" when that names a directory; "." for an empty path or
// one without "/"; none when it has a "/" and neither names a directory.
// SUB gives SUB/, SUB/*.TXT gives SUB/, *.TXT gives ".", / gives /.
std::optional<Text> existing_dir_part(platform::System& system, std::string_view path);

// Whether the last component of the name is non-empty and holds no dot.
bool has_no_extension(std::string_view name);

// The names matching one pattern, sorted, each with the pattern's directory
// part in front (none for "."). The mask matches the upper-cased entry
// name. When the pattern, its trailing * removed, ends in a dot that is not
// its first byte (*.*, *., DIR/X*.), a name without an extension is also
// tried with a dot appended, so README matches *.* and *. but never *.TXT.
// Directories that match are part of the result. Empty when nothing matches.
List expand_pattern(platform::System& system, std::string_view pattern, char key);

// expand_pattern for each node's text in list order, joined; a pattern
// given twice gives its names twice.
List expand_patterns(platform::System& system, const List& patterns, char key);

// Every entry of a directory as DIR/NAME, sorted; no "/" is added when the
// directory name already ends with one. Empty when it cannot be listed.
List directory_entries(platform::System& system, std::string_view dir, char key);

// Whether the name matches every mask (true for no masks). The name and the
// masks are compared exactly: the caller gives both in upper case.
bool matches_all_masks(std::string_view name, const List& masks);

// Whether the name matches at least one mask (false for no masks).
bool matches_any_mask(std::string_view name, const List& masks);

// The admission test for one input name: an upper-cased copy of the name
// must match every -* mask and no backquote mask. The name is not changed.
// room holds the copy, so that a caller admitting many names makes it once.
bool admit_input_name(std::string_view name, const List& include_masks, const List& exclude_masks,
                      std::string& room);
bool admit_input_name(std::string_view name, const List& include_masks, const List& exclude_masks);

// Whether the name could still grow into a match of every mask: each
// mask's part before its first * agrees with the name where both have
// bytes (? matches any). A mask without * fails a longer name.
bool mask_prefix_ok(const char* name, const List& masks);

// The directories the -+0 walk is inside at the moment: the chain from the
// outermost directory descended into down to the one whose entries are
// being taken now, each with the identity of the directory that was listed.
// Its size is bounded by the depth of the walk, never by the size of the
// tree. One per run; cleared when the run ends.
//
// The walk holds its directories open and reaches each entry relative to
// the directory it was listed in, so that a tree deeper than the system's
// path limit is read to its bottom and the shown names stay whole. Only
// the outer levels and the innermost one keep their handle, so a deep
// chain costs few descriptors; a level left without one is opened again
// when the walk comes back to it, and used only when it is still the
// directory that was listed.
class WalkPath {
public:
    // Forgets the directories the name is not inside. The walk is depth
    // first and pre-order, so once a name outside a directory comes up, the
    // walk has left that directory for good.
    void leave_to(platform::System& system, std::string_view name);

    // Whether a directory with this identity is on the current chain.
    bool inside(const platform::FileIdentity& id) const;

    // Opens an input name: relative to the innermost directory when the
    // name lies inside it, else by the name itself. Call leave_to first.
    std::unique_ptr<platform::File> open(platform::System& system, std::string_view name, platform::OpenMode mode,
                                         int& error);

    // Opens the directory of the name in the same way.
    std::unique_ptr<platform::Directory> open_directory(platform::System& system, std::string_view name, int& error);

    // What the name itself is (a symbolic link not followed), reached in
    // the same way.
    std::optional<platform::FileStatus> link_status(platform::System& system, std::string_view name);

    // The innermost directory's handle when the name lies inside it, with
    // the name relative to it; none (rest untouched) otherwise. Valid until
    // the walk moves.
    platform::Directory* directory_of(std::string_view name, std::string_view& rest) const;

    // The same handle, shared: it stays open for as long as its holder
    // keeps it, wherever the walk goes meanwhile, so that a name can be
    // opened from it later or on another thread.
    std::shared_ptr<platform::Directory> shared_directory_of(std::string_view name, std::string_view& rest) const;

    // Records that the walk now goes through the directory, listed under
    // the prefix (its name with the trailing "/"); linked: the name by
    // which the walk came to it is a symbolic link it found.
    void enter(std::string_view prefix, std::unique_ptr<platform::Directory> directory, bool linked = false);

    // The name of the outermost directory on the current chain that the
    // walk came to through a link it found, with its trailing "/"; empty
    // when there is none.
    std::string_view link_prefix() const;

    // The handle of the innermost directory, shared; none when the walk is
    // in no directory or holds no handle of it.
    std::shared_ptr<platform::Directory> innermost() const {
        return levels_.empty() ? nullptr : levels_.back().handle;
    }

    // The identities of the directories on the chain, outermost first.
    std::vector<platform::FileIdentity, CountingAllocator<platform::FileIdentity>> identities() const;

    std::size_t depth() const { return levels_.size(); }
    void clear();

private:
    // The outer levels that keep their handle while the walk is deeper.
    static constexpr std::size_t kHeldLevels = 16;

    struct Level {
        std::size_t prefix_length;  // this directory's prefix is path_'s first bytes
        platform::FileIdentity id;
        std::shared_ptr<platform::Directory> handle;  // none while the walk is deeper, or when it could not be had
        bool linked = false;  // reached by a link the walk found
    };
    // Opens the innermost level again, from the handle of the level below
    // it that is being left (by ".."), or from the nearest outer level that
    // holds one, component by component.
    void reopen_innermost(platform::System& system, std::shared_ptr<platform::Directory> below);

    Text path_;  // the innermost prefix; each outer prefix is a beginning of it
    std::vector<Level, CountingAllocator<Level>> levels_;
};

// The key of the input names that were found (by -F or the walk), not
// given by -f: only regular files among them are read.
inline constexpr char kFoundName = 'F';

// Listings of the directories the -+0 walk is about to come to, made on a
// thread of its own while the walk takes the inputs before them. From a
// directory the walk listed itself, it goes through the subtree as the walk
// does (depth first, pre-order, each directory's entries sorted), by the
// entries listed as directories and passing the masks the walk descends by,
// at most kDepth levels down and at most kAhead listings (kAheadEntries
// entries) ahead of the walk. The walk takes a listing only for the very
// directory it opened itself, known by its name and its identity, and
// lists every other directory itself, so that what it finds is what it
// would find listing each directory in its turn. While the walk is in a
// subtree listed ahead, no other begins.
class ListingAhead {
public:
    static constexpr std::size_t kDepth = 8;
    static constexpr std::size_t kAhead = 8;
    static constexpr std::size_t kAheadEntries = 65536;

    ListingAhead(platform::System& system, const List& include_masks, const List& exclude_masks);
    // The thread, made at the first subtree, is stopped and joined; every
    // listing made is let go.
    ~ListingAhead();
    ListingAhead(const ListingAhead&) = delete;
    ListingAhead& operator=(const ListingAhead&) = delete;

    // The walk listed the directory itself (the entries as descend_into
    // inserts them) and entered it: unless listings of another subtree
    // are under way or waiting, its subtree is listed from now on.
    void begin_under(const WalkPath& walk, std::string_view prefix, const List& entries);

    // The entries of the directory listed under prefix (its name with the
    // trailing "/"), when it was listed ahead and is the directory with
    // this identity: true, with them in out. Waits when the listing of that
    // directory may still come; false when it will not.
    bool take(std::string_view prefix, const platform::FileIdentity& id, List& out);

private:
    using Names = std::vector<Text, CountingAllocator<Text>>;
    using Identities = std::vector<platform::FileIdentity, CountingAllocator<platform::FileIdentity>>;
    struct Level {
        std::shared_ptr<platform::Directory> handle;
        Text prefix;
        Names directories;  // the entries listed as directories, by their names in it
        std::size_t next = 0;
    };
    struct Listed {
        Text prefix;
        platform::FileIdentity id;
        List entries;
    };

    void list_ahead();
    void stop_subtree();
    bool room() const;
    bool walking() const { return !levels_.empty() || listing_now_; }
    // Whether prefix a comes before prefix b in the order of the walk.
    bool before(std::string_view a, std::string_view b) const;

    platform::System& system_;
    const List& include_masks_;
    const List& exclude_masks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Text root_;                      // the prefix of the directory the subtree listed ahead hangs from
    Identities chain_;               // the walk's directories above it and its own, for the loop test
    std::vector<Level, CountingAllocator<Level>> levels_;  // the directories it goes through, outermost first
    std::deque<Listed, CountingAllocator<Listed>> listed_;  // made, not yet taken, in the order of the walk
    std::size_t listed_entries_ = 0;
    bool listing_now_ = false;       // a listing is being made, of the directory under listing_prefix_
    Text listing_prefix_;
    std::size_t subtree_ = 0;        // counts the subtrees begun, so that a listing of an old one is dropped
    bool stopping_ = false;
    std::thread thread_;
};

// The -+0 descent for the current node of input_files, whose name did not
// open as a file: an upper-cased copy of the name must pass mask_prefix_ok
// against the -* masks and match no backquote mask; then the directory's
// sorted entries (as NAME/ENTRY, key kFoundName) are inserted right after
// the node and true is returned. A found name (key kFoundName) that is a
// symbolic link is entered as linked (WalkPath::link_prefix). false, with the list unchanged, when the name
// does not qualify, cannot be listed, has no entries, or is a directory the
// walk is already inside (a symbolic link or mount back to an ancestor),
// which ends every directory loop.
// With listings ahead, the directory's entries are taken from there when
// they were listed ahead, and its subtree is listed ahead when they were not.
bool descend_into(platform::System& system, List& input_files, List::iterator current, WalkPath& walk,
                  const List& include_masks, const List& exclude_masks, ListingAhead* ahead = nullptr);

// input_files as a run's set-up builds it: copies of the -f names (after
// //# resolution) in their order, then the sorted matches of each -F
// pattern (its -F// path lists already split) in command-line order, as
// the files are at that moment. The names keep their key ('f'); the
// matches have the key kFoundName.
List build_input_files(platform::System& system, const List& f_names, const List& patterns);

}  // namespace vx
