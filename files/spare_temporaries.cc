// The spare temporary files of a run: kept under a lock, handed out again,
// their directories synced for many renames at once, and removed at the
// run's end.
#include "files/spare_temporaries.h"

#include <cerrno>
#include <utility>

#include "base/process_state.h"

namespace vx {

// Keeps used temporary files for later inputs and lets many renames share one directory sync. A
// spare goes in through put and out through take; once the caller has renamed it, renamed gives
// the sync number to pass to wait_for_name. One mutex guards the spares, places and random
// generator, but is released for file removal and the sync itself. Places are only appended, so a
// place index stays valid.
void remove_spare(platform::System& system, SpareTemporary& spare) {
    spare.file.reset();
    system.remove_file(spare.name);
    // The name stays pending until the removal has been tried; the slot becomes -1 so that it is
    // not cleared twice.
    clear_pending_temp_file(std::exchange(spare.slot, -1));
}

void SpareTemporaries::put(SpareTemporary spare) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (spares_.size() < kKept) {
            std::size_t place = 0;
            while (place < places_.size() && places_[place].directory != spare.directory) ++place;
            if (place == places_.size()) {
                // The directory's handle, opened before any rename in it.
                int error = 0;
                std::unique_ptr<platform::Directory> handle = system_.open_directory(nullptr, spare.directory, error);
                if (handle) places_.push_back({spare.directory, std::move(handle)});
            }
            if (place < places_.size()) {
                spare.place = place;
                spares_.push_back(std::move(spare));
                return;
            }
        }
    }
    // Reached only while spare still owns its file, since the move above returns; the lock is
    // already released.
    remove_spare(system_, spare);
}

std::optional<SpareTemporary> SpareTemporaries::take(std::string_view directory) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = spares_.size(); i-- > 0;) {
        if (!directory.empty() && spares_[i].directory != directory) continue;
        SpareTemporary spare = std::move(spares_[i]);
        // The last spare fills the gap, so order is not kept; the test avoids moving an element
        // onto itself.
        if (i + 1 != spares_.size()) spares_[i] = std::move(spares_.back());
        spares_.pop_back();
        return spare;
    }
    return std::nullopt;
}

std::string SpareTemporaries::random_part() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string out(6, ' ');
    std::uint64_t bits = random_();
    for (char& c : out) {
        // sizeof counts the closing NUL, hence the minus 1: each step takes one base-62 digit, and
        // six need far fewer than 64 bits.
        c = kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return out;
}

SpareRename SpareTemporaries::renamed(const SpareTemporary& spare) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A sync already under way may have begun before the rename, so it does not count: with begun
    // at 3, the caller needs sync 4.
    return {spare.place, places_[spare.place].begun + 1};
}

bool SpareTemporaries::wait_for_name(const SpareRename& rename) {
    std::unique_lock<std::mutex> lock(mutex_);
    Place& place = places_[rename.place];
    while (place.finished < rename.sync) {
        if (place.under_way) {
            synced_.wait(lock);
            continue;
        }
        place.under_way = true;
        // Numbered before the lock is released, so a rename recorded during this sync asks for the
        // next one.
        const std::uint64_t number = ++place.begun;
        lock.unlock();
        const int r = system_.sync_open_directory(*place.handle);
        lock.lock();
        place.under_way = false;
        place.finished = number;
        // A directory that cannot be synced at all holds nothing to put there.
        if (r != 0 && r != -EINVAL && r != -ENOTSUP && place.first_failed == UINT64_MAX) place.first_failed = number;
        synced_.notify_all();
    }
    // If sync 4 is the first to fail, callers needing 3 still succeed, while those needing 4 or
    // later get false.
    return rename.sync < place.first_failed;
}

void SpareTemporaries::remove_all() {
    std::vector<SpareTemporary> all;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        all.swap(spares_);
    }
    for (SpareTemporary& s : all) remove_spare(system_, s);
}

}  // namespace vx
