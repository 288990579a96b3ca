// The VXENV block file over the system's files: the lock file, the read
// and the replacement through a temporary file.
#include "console/environment_file.h"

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

private:
    bool take_lock();
    bool read(std::string& bytes);
    bool replace(std::string_view bytes);

    platform::System& system_;
    std::string path_;
    std::size_t capacity_;
    std::string target_;                   // the block file the lock was taken for
    std::unique_ptr<platform::File> lock_;  // the lock file while the lock is held
};

// How often the lock file is taken anew before the lock is given up: a
// lock file replaced while this process waited is a rare race, but a name
// that never reaches the file just opened (replaced again and again, or a
// file system whose names and open files report different identities)
// would otherwise keep the edit trying for ever.
constexpr int kLockTries = 100;

bool FileEnvironment::take_lock() {
    if (lock_) return true;
    const std::string target = system_.resolve_links(path_);
    const std::string name = target + ".lock";
    for (int tries = 0; tries < kLockTries; ++tries) {
        // Opening for writing creates the lock file; one that another user
        // made and left read-only locks as well when opened for reading.
        int error = 0;
        std::unique_ptr<platform::File> file = system_.open(name, platform::OpenMode::append, error);
        if (!file && error == EACCES) file = system_.open(name, platform::OpenMode::read, error);
        if (!file) return false;
        const std::optional<platform::FileStatus> held = file->status();
        if (!held || held->kind != platform::FileKind::regular || file->lock_exclusive() != 0) return false;
        // Should someone have removed or replaced the lock file while this
        // process waited, the lock on the old file keeps nobody out: take
        // the one the name reaches now instead.
        const std::optional<platform::FileStatus> now = system_.status(name);
        if (now && now->identity == held->identity) {
            lock_ = std::move(file);
            target_ = target;
            return true;
        }
    }
    return false;
}

bool FileEnvironment::read(std::string& bytes) {
    bytes.clear();
    const std::string name = lock_ ? target_ : system_.resolve_links(path_);
    // Only a regular file is opened: opening a FIFO would wait for a writer.
    const std::optional<platform::FileStatus> found = system_.status(name);
    if (found && found->kind != platform::FileKind::regular) return false;
    int error = 0;
    const std::unique_ptr<platform::File> file = system_.open(name, platform::OpenMode::read, error);
    if (!file) return error == ENOENT;
    const std::optional<platform::FileStatus> opened = file->status();
    if (!opened || opened->kind != platform::FileKind::regular) return false;
    while (bytes.size() < capacity_) {
        const std::size_t have = bytes.size();
        const std::size_t want = std::min(capacity_ - have, kReadChunk);
        bytes.resize(have + want);
        const long r = file->read(bytes.data() + have, want);
        bytes.resize(have + (r > 0 ? static_cast<std::size_t>(r) : 0));
        if (r < 0) return false;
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
    if (!file) return false;
    const std::optional<platform::FileStatus> old = system_.status(target_);
    bool done = (!old || file->set_mode(old->mode) == 0) && platform::write_all(*file, bytes) == 0 && file->sync() == 0;
    file.reset();
    done = done && system_.rename_replace(temp, target_) == 0;
    if (!done) {
        system_.remove_file(temp);
        return false;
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
