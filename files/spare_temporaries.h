// Temporary files kept from inputs rewritten in place, for the inputs
// after them: a rename in place of a new file and a removal, which on a
// busy directory cost the file system far more (a new file's inode is
// sought among those freed lately; a removal frees its blocks). A renamed
// file's new name is put on the disk by a sync of its directory shared
// with every other rename made before that sync began.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace vx {

// A temporary file no input holds any more: open, named as pending (its
// slot), in the directory it was made in (its place among the run's).
struct SpareTemporary {
    std::unique_ptr<platform::File> file;
    std::string name;
    std::string directory;
    int slot = -1;
    std::size_t place = 0;
};

// A spare renamed for an input: which sync of its directory puts the new
// name on the disk (the first to begin after the rename). sync 0: a new
// file, not renamed.
struct SpareRename {
    std::size_t place = 0;
    std::uint64_t sync = 0;
};

class SpareTemporaries {
public:
    // At most this many are kept; one more is removed at once.
    static constexpr std::size_t kKept = 64;

    explicit SpareTemporaries(platform::System& system) : system_(system) {}
    ~SpareTemporaries() { remove_all(); }
    SpareTemporaries(const SpareTemporaries&) = delete;
    SpareTemporaries& operator=(const SpareTemporaries&) = delete;

    // Kept for another input (its place set here), or removed when enough
    // are kept or its directory does not open.
    void put(SpareTemporary spare);
    // A spare in the directory (which ends in "/" or not, as it was made);
    // any spare for an empty one.
    std::optional<SpareTemporary> take(std::string_view directory = {});

    // Six letters and digits for a new name, as a system's temporary names have.
    std::string random_part();

    // The spare was just renamed in its directory.
    SpareRename renamed(const SpareTemporary& spare);

    // Waits until a sync of the directory that began after the rename is
    // over, beginning one when none is under way: the callers that come
    // meanwhile share the next. false when it failed, or an earlier one
    // did (what failed to be written may hold any of the names).
    bool wait_for_name(const SpareRename& rename);

    // Removes every spare file and forgets its name.
    void remove_all();

private:
    // A directory spares are kept in, with a handle to sync it by.
    struct Place {
        std::string directory;
        std::unique_ptr<platform::Directory> handle;
        std::uint64_t begun = 0;     // syncs begun, one at a time
        std::uint64_t finished = 0;  // of them, the number of the last one over
        bool under_way = false;
        std::uint64_t first_failed = UINT64_MAX;
    };

    platform::System& system_;
    std::mutex mutex_;
    std::condition_variable synced_;
    std::vector<SpareTemporary> spares_;
    std::deque<Place> places_;  // a deque: one added leaves those waited on where they are
    std::mt19937_64 random_{std::random_device{}()};
};

// Removes the temporary file and forgets its pending name.
void remove_spare(platform::System& system, SpareTemporary& spare);

}  // namespace vx
