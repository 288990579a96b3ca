// Ctrl-Break: the handler and its installation.
#include "console/break.h"

#include "platform/linux_terminal.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace vx {

namespace {

void break_signal(int) { on_ctrl_break(); }

// A fatal exit (exhausted memory, a replacement limit) leaves no temporary
// file behind either: the input is intact, the file would only be litter.
void remove_pending_temp_file() {
    if (const char* temp = current_temp_file()) platform::unlink_now(temp);
    clear_current_temp_file();
}

}  // namespace

void on_ctrl_break() noexcept {
    platform::restore_terminal_now();
    if (const char* temp = current_temp_file()) platform::unlink_now(temp);
    platform::exit_now(break_exit_code());
}

void install_ctrl_break() {
    platform::install_break_handler(break_signal);
    platform::set_exit_cleanup(remove_pending_temp_file);
}

}  // namespace vx
