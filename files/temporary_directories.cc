// The run's own directories for temporary files: made at their first use,
// named as pending, removed at the run's end.
#include "files/temporary_directories.h"

#include <utility>

#include "base/process_state.h"
#include "platform/signals.h"

namespace vx {

std::string_view TemporaryDirectories::directory(std::size_t number) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Made& m = made_[number % kCount];
    if (m.tried) return m.name;
    m.tried = true;
    for (std::string_view parent : {std::string_view(temp_dir_), std::string_view("/tmp")}) {
        if (parent.empty()) continue;
        std::string name;
        // A fault signal sent between the making and the naming would
        // find no name to delete.
        const platform::FaultSignalHold faults;
        if (system_.create_temporary_directory(parent, "vx-", name) != 0) continue;
        name += '/';
        m.slot = add_pending_temp_file(name);
        if (m.slot < 0) {
            system_.remove_directory(name);
            return {};
        }
        m.name = std::move(name);
        break;
    }
    return m.name;
}

void TemporaryDirectories::remove_all() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Made& m : made_) {
        if (!m.name.empty()) system_.remove_directory(m.name);
        clear_pending_temp_file(std::exchange(m.slot, -1));
        m = Made{};
    }
}

}  // namespace vx
