// The process-wide state put back as a new process has it, so that runs
// made one after another in one test process start as separate processes
// of the program would.
#pragma once

#include "base/process_state.h"

namespace vx::fake {

inline void fresh_process_state() {
    set_break_exit_code(0, false);
    clear_current_temp_file();
}

}  // namespace vx::fake
