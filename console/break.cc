// Ctrl-Break: its process-wide state and the handler.
#include "console/break.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/linux_terminal.h"
#include "platform/signals.h"

namespace vx {

namespace {

volatile std::sig_atomic_t exit_code = 0;

// The name and whether it is complete: the flag is cleared before the
// buffer changes and set after, so the handler never sees half a name.
char temp_name[max_temp_name + 1];
volatile std::sig_atomic_t temp_name_set = 0;

void break_signal(int) { on_ctrl_break(); }

}  // namespace

std::int16_t break_exit_code() { return static_cast<std::int16_t>(exit_code); }

void set_break_exit_code(std::int16_t code) { exit_code = code; }

bool set_current_temp_file(std::string_view name) {
    clear_current_temp_file();
    if (name.empty() || name.size() > max_temp_name || name.find('\0') != std::string_view::npos) return false;
    std::memcpy(temp_name, name.data(), name.size());
    temp_name[name.size()] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temp_name_set = 1;
    return true;
}

void clear_current_temp_file() {
    temp_name_set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

std::string_view current_temp_file() { return temp_name_set != 0 ? std::string_view(temp_name) : std::string_view(); }

void on_ctrl_break() noexcept {
    platform::restore_terminal_now();
    if (temp_name_set != 0) platform::unlink_now(temp_name);
    platform::exit_now(static_cast<int>(exit_code));
}

void install_ctrl_break() { platform::install_break_handler(break_signal); }

}  // namespace vx
