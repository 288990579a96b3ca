// Program entry: the environment entries, option files and the runs of
// each command line, executed one after another.
#pragma once

#include <string>
#include <vector>

#include "options/letters.h"

namespace vx {

// Cuts a command line into runs at the words holding -; and executes them
// in order; the exit code of the last run.
int run_command_line(const Words& words, const LetterClasses& classes = {});

// The whole program: takes VXFILES and TMPDIR from the environment entries,
// runs the words around the -< options and each option file's lines; the
// exit code of the last run executed.
int run_program(const Words& words, const std::vector<std::string>& environment);

}  // namespace vx
