// Directories of a run's own, inside TMPDIR or /tmp, that the temporary
// files of inputs rewritten on many threads at once are spread over.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace vx {

// Where a file system puts a new file name on the disk with the file's own
// sync, each sync of a temporary file also writes its directory; many at
// once in one directory queue there for one another. The run's inputs
// take these directories in turn, so that few syncs meet in any of them.
// Each is "vx-XXXXXX" (mode 0700), named as pending while it exists so
// that a break deletes it after the files in it.
class TemporaryDirectories {
public:
    static constexpr std::size_t kCount = 8;

    // temp_dir: TMPDIR, tried before /tmp; empty when unset.
    TemporaryDirectories(platform::System& system, std::string_view temp_dir)
        : system_(system), temp_dir_(temp_dir) {}
    ~TemporaryDirectories() { remove_all(); }
    TemporaryDirectories(const TemporaryDirectories&) = delete;
    TemporaryDirectories& operator=(const TemporaryDirectories&) = delete;

    // The directory for the inputs of this number (numbers kCount apart
    // share one), made at its first use; empty when none can be made, or
    // named as pending: the temporary files then go where they would go
    // without it. What it gives stays valid until remove_all.
    std::string_view directory(std::size_t number);

    // Removes every directory made and forgets its pending name. One that
    // still holds a file (a temporary file kept as the only whole new text
    // of an input) stays.
    void remove_all();

private:
    struct Made {
        std::string name;  // ends in "/"; empty when not made
        int slot = -1;
        bool tried = false;
    };

    platform::System& system_;
    const std::string temp_dir_;
    std::mutex mutex_;
    std::array<Made, kCount> made_;
};

}  // namespace vx
