// The VXENV block file over the system's files: the lock file, the read
// and the replacement through a temporary file, and why one failed.
#include "environment/environment_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/signals.h"

namespace vx {

namespace {

// Reading blocks of this size keeps a large capacity from costing memory
// before the file is known to be that large.
constexpr std::size_t kReadChunk = 64 * 1024;

class FileEnvironment final : public EnvironmentStore {
public:
    FileEnvironment(platform::System& system, std::string path, std::size_t capacity)
        : system_(system), path_(std::move(path)), capacity_(capacity) {}

    bool load(EnvironmentBlock& block, bool lock) override {
        if (lock && !take_lock()) return false;
        std::string content;
        if (!read(content)) {
            if (lock) unlock();
            return false;
        }
        block = make_environment_block(content, capacity_);
        return true;
    }
    bool store(const EnvironmentBlock& block) override { return lock_ && replace(block.used_part()); }
    void unlock() override { lock_.reset(); }
    std::string_view failure() const override { return failure_; }

private:
    bool take_lock();
    bool read(std::string& bytes);
    bool replace(std::string_view bytes);
    // The block file the name leads to, when it may be used: missing, or a
    // regular file. Anything else is never read, locked or replaced.
    std::optional<std::string> usable_target();
    // Notes why the block failed (the first reason counts) and gives false.
    bool fail(std::string_view name, std::string_view reason);
    bool fail(std::string_view name, int error) { return fail(name, platform::error_text(error)); }

    platform::System& system_;
    std::string path_;
    std::size_t capacity_;
    std::string target_;                   // the block file the lock was taken for
    std::unique_ptr<platform::File> lock_;  // the lock file while the lock is held
    std::string failure_;
};

// How often the lock file is taken anew before the lock is given up: a
// lock file replaced while this process waited is a rare race, but a name
// that never reaches the file just opened (replaced again and again, or a
// file system whose names and open files report different identities)
// would otherwise keep the edit trying for ever.
constexpr int kLockTries = 100;

bool FileEnvironment::fail(std::string_view name, std::string_view reason) {
    if (failure_.empty()) {
        failure_.assign(name);
        failure_ += ": ";
        failure_ += reason;
    }
    return false;
}

std::optional<std::string> FileEnvironment::usable_target() {
    std::string target = system_.resolve_links(path_);
    const std::optional<platform::FileStatus> found = system_.status(target);
    if (!found) {
        // Still a link once every link was followed: they loop.
        const std::optional<platform::FileStatus> itself = system_.link_status_in(nullptr, target);
        if (itself && itself->kind == platform::FileKind::link) {
            fail(path_, ELOOP);
            return std::nullopt;
        }
        return target;
    }
    if (found->kind == platform::FileKind::regular) return target;
    // As root, a rename over /dev/full would replace the device itself.
    fail(path_, found->kind == platform::FileKind::directory ? platform::error_text(EISDIR) : "Not a regular file");
    return std::nullopt;
}

bool FileEnvironment::take_lock() {
    if (lock_) return true;
    const std::optional<std::string> target = usable_target();
    if (!target) return false;
    const std::string name = *target + ".lock";
    for (int tries = 0; tries < kLockTries; ++tries) {
        // The lock file is made when missing and never emptied; a link
        // planted in its place (in a directory others may write) is not
        // followed, so nothing is ever created where it points.
        int error = 0;
        std::unique_ptr<platform::File> file = system_.open(name, platform::OpenMode::lock, error);
        if (!file) {
            return error == ELOOP ? fail(name, "a symbolic link, not used as the lock") : fail(path_, error);
        }
        const std::optional<platform::FileStatus> held = file->status();
        if (!held || held->kind != platform::FileKind::regular) return fail(name, "Not a regular file");
        if (const int r = file->lock_exclusive(); r != 0) return fail(name, -r);
        // Should someone have removed or replaced the lock file while this
        // process waited, the lock on the old file keeps nobody out: take
        // the one the name reaches now instead.
        const std::optional<platform::FileStatus> now = system_.link_status_in(nullptr, name);
        if (now && now->identity == held->identity) {
            lock_ = std::move(file);
            target_ = *target;
            return true;
        }
    }
    return fail(name, "the lock file keeps being replaced");
}

bool FileEnvironment::read(std::string& bytes) {
    bytes.clear();
    std::string name;
    if (lock_) {
        name = target_;
    } else if (const std::optional<std::string> target = usable_target()) {
        name = *target;
    } else {
        return false;
    }
    // Only a regular file is opened: opening a FIFO would wait for a writer.
    int error = 0;
    const std::unique_ptr<platform::File> file = system_.open(name, platform::OpenMode::read_regular, error);
    if (!file) return error == ENOENT || fail(path_, error == ENXIO ? "Not a regular file" : platform::error_text(error));
    while (bytes.size() < capacity_) {
        const std::size_t have = bytes.size();
        const std::size_t want = std::min(capacity_ - have, kReadChunk);
        bytes.resize(have + want);
        const long r = file->read(bytes.data() + have, want);
        bytes.resize(have + (r > 0 ? static_cast<std::size_t>(r) : 0));
        if (r < 0) return fail(path_, static_cast<int>(-r));
        if (r == 0) break;
    }
    return true;
}

bool FileEnvironment::replace(std::string_view bytes) {
    const std::size_t slash = target_.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
    const std::string prefix = target_.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp.";
    // From the temporary file's making to its rename or removal the break
    // signals wait, so that Ctrl-C never leaves one behind; they act once
    // the new block is in place or the old one known to stay.
    const platform::BreakSignalHold hold;
    std::string temp;
    int error = 0;
    std::unique_ptr<platform::File> file = system_.create_temporary(directory, prefix, temp, error);
    if (!file) return fail(path_, error);
    // The new block is the old one's: the same owner, group and mode, set
    // before it takes the old one's place. Where the owner cannot be kept
    // (another user's block, writable through its group), the old block
    // stays.
    int r = 0;
    bool kept_owner = true;
    const std::optional<platform::FileStatus> old = system_.status(target_);
    const std::optional<platform::FileStatus> made = file->status();
    if (old && (!made || made->owner != old->owner || made->group != old->group)) {
        r = file->set_owner(old->owner, old->group);
        kept_owner = r == 0;
    }
    if (r == 0 && old) r = file->set_mode(old->mode);
    if (r == 0) r = -platform::write_all(*file, bytes);
    if (r == 0) r = file->sync();
    file.reset();
    if (r == 0) r = system_.rename_replace(temp, target_);
    if (r != 0) {
        system_.remove_file(temp);
        if (!kept_owner) return fail(path_, "its owner and group cannot be kept: " + platform::error_text(-r));
        return fail(path_, -r);
    }
    // The new block is in place already: a failure here is not reported.
    system_.sync_directory(directory);
    return true;
}

}  // namespace

std::unique_ptr<EnvironmentStore> file_environment_store(platform::System& system, std::string path,
                                                         std::size_t capacity) {
    return std::make_unique<FileEnvironment>(system, std::move(path), capacity);
}

}  // namespace vx
