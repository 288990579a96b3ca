// Ctrl-Break and the other ending signals: the handlers and their installation.
#include "console/break.h"

#include <cstring>

#include "platform/linux_terminal.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace vx {

namespace {

void break_signal(int sig) { on_ctrl_break(sig); }

// Deletes every pending temporary file, then every pending directory of
// them, which is then empty. An input being copied back is not named
// there any more: its temporary file then holds the only whole text and
// stays, and so does its directory. Async-signal-safe.
void remove_pending_temp_files() noexcept {
    char name[kTempFileNameCapacity];
    for (bool directories : {false, true}) {
        for (std::size_t slot = 0; slot < kTempFileSlots; ++slot) {
            if (!pending_temp_file(slot, name)) continue;
            const std::size_t n = std::strlen(name);
            const bool directory = n > 0 && name[n - 1] == '/';
            if (directory != directories) continue;
            if (directory) platform::remove_directory_now(name);
            else platform::unlink_now(name);
        }
    }
}

// What every ending leaves: the terminal's mode back, the speaker off, no
// temporary file.
void clean_up_now() noexcept {
    platform::restore_terminal_now();
    remove_pending_temp_files();
}

// A fault: cleaned up as for a break, then the process dies of the signal.
void fault_signal(int sig) {
    clean_up_now();
    platform::die_of(sig);
}

// A fatal exit (exhausted memory, a replacement limit) leaves no temporary
// file behind either: the inputs are intact, the files would only be litter.
void remove_and_forget_pending_temp_files() {
    remove_pending_temp_files();
    for (std::size_t slot = 0; slot < kTempFileSlots; ++slot) clear_pending_temp_file(static_cast<int>(slot));
}

}  // namespace

int break_signal_exit_code(int sig) {
    if (sig == SIGINT) return break_exit_code();
    if (platform::is_break_signal(sig) && break_exit_code_given()) return break_exit_code();
    return 128 + sig;
}

void on_ctrl_break(int sig) noexcept {
    clean_up_now();
    platform::exit_now(break_signal_exit_code(sig));
}

void install_ctrl_break() {
    platform::install_break_handler(break_signal);
    platform::install_fault_handler(fault_signal);
    platform::set_exit_cleanup(remove_and_forget_pending_temp_files);
}

}  // namespace vx
