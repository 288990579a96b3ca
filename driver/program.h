// Program entry: the environment entries, option files and the runs of
// each command line, executed one after another.
#pragma once

#include <string>
#include <vector>

#include "engine/run.h"
#include "options/letters.h"
#include "platform/system.h"

namespace vx {

// Cuts a command line into runs at the words holding -; and executes them
// in order; the exit code of the last run.
int run_command_line(RunContext& context, const Words& words);

// The whole program on a system: takes VXFILES and TMPDIR from the
// environment entries, runs the words around the -< options and each option
// file's lines; the exit code of the last run executed.
int run_program(platform::System& system, const Words& words, const std::vector<std::string>& environment);

}  // namespace vx
