// Ctrl-Break and the other signals that end the process: the handlers and
// their installation at a run's set-up. The exit code and the temporary
// file they deal with are process-wide state (base/process_state.h).
#pragma once

#include <csignal>

#include "base/process_state.h"

namespace vx {

// The code a signal that ends the process gives: SIGINT (this platform's
// Ctrl-Break) break_exit_code; SIGTERM, SIGHUP and SIGQUIT, stops ordered
// from outside, break_exit_code when a run gave a fifth -& value, else 128
// + the signal's number, as a killed process; any other 128 + its number.
int break_signal_exit_code(int sig);

// The break handler: stops the speaker, puts the terminal's mode back,
// deletes current_temp_file and ends the process with the signal's code at
// once. Uses only async-signal-safe calls; never returns.
[[noreturn]] void on_ctrl_break(int sig = SIGINT) noexcept;

// Installs on_ctrl_break for the break signals and the others that would
// end the process without its clean-up (SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF), and for a fault (SIGSEGV, SIGBUS, SIGABRT) a
// handler that cleans up the same way and then lets the process die of
// the signal; SIGXFSZ is ignored. Each run does so at its set-up.
void install_ctrl_break();

}  // namespace vx
