// Ctrl-Break: the exit code and the temporary file the break handler deals
// with, the handler itself, and its installation at a run's set-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vx {

// The exit code of the process when a break ends it; 0 until a run gives a
// fifth -& value, then that value, kept into later runs.
std::int16_t break_exit_code();
void set_break_exit_code(std::int16_t code);

// The longest temporary-file name the handler can delete.
constexpr std::size_t max_temp_name = 4095;

// The temporary file a break deletes: set when the filewise output has made
// it, cleared when it is gone or renamed. Kept in a fixed buffer so that the
// handler needs no allocation. false (and none is set) when the name is
// longer than max_temp_name or holds a NUL byte.
bool set_current_temp_file(std::string_view name);
void clear_current_temp_file();
// The name set, empty when none is.
std::string_view current_temp_file();

// The break handler: stops the speaker, puts the terminal's mode back,
// deletes current_temp_file and ends the process with break_exit_code at
// once. Uses only async-signal-safe calls; never returns.
[[noreturn]] void on_ctrl_break() noexcept;

// Installs on_ctrl_break for SIGINT, SIGTERM, SIGHUP and SIGQUIT; each run
// does so at its set-up.
void install_ctrl_break();

}  // namespace vx
