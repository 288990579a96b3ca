// Ctrl-Break: the handler and its installation at a run's set-up. The
// exit code and the temporary file it deals with are process-wide state
// (options/process_state.h).
#pragma once

#include "options/process_state.h"

namespace vx {

// The break handler: stops the speaker, puts the terminal's mode back,
// deletes current_temp_file and ends the process with break_exit_code at
// once. Uses only async-signal-safe calls; never returns.
[[noreturn]] void on_ctrl_break() noexcept;

// Installs on_ctrl_break for SIGINT, SIGTERM, SIGHUP and SIGQUIT; each run
// does so at its set-up.
void install_ctrl_break();

}  // namespace vx
