// Ctrl-Break and the other ending signals: the handlers and their installation.
#include "console/break.h"

#include "platform/linux_terminal.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace vx {

namespace {

void break_signal(int sig) { on_ctrl_break(sig); }

// What every ending leaves: the terminal's mode back, the speaker off, no
// temporary file. An input being copied back is not named here any more:
// its temporary file then holds the only whole text and stays.
void clean_up_now() noexcept {
    platform::restore_terminal_now();
    if (const char* temp = current_temp_file()) platform::unlink_now(temp);
}

// A fault: cleaned up as for a break, then the process dies of the signal.
void fault_signal(int sig) {
    clean_up_now();
    platform::die_of(sig);
}

// A fatal exit (exhausted memory, a replacement limit) leaves no temporary
// file behind either: the input is intact, the file would only be litter.
void remove_pending_temp_file() {
    if (const char* temp = current_temp_file()) platform::unlink_now(temp);
    clear_current_temp_file();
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
    platform::set_exit_cleanup(remove_pending_temp_file);
}

}  // namespace vx
