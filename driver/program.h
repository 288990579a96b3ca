// Program entry: the environment entries, option files and the runs of
// each command line, executed one after another.
#pragma once

#include <string>
#include <vector>

#include "engine/run.h"
#include "options/letters.h"
#include "platform/system.h"

namespace vx {

// The whole program on a system: takes VXFILES and TMPDIR from the
// environment entries into the process context its runs share, runs the words around the -< options and each option
// file's lines; the exit code of the last run executed. With --explain as
// the first word, the rest of the command line and its option files are
// explained on standard output instead, run by run, and nothing is read,
// written, asked or played; the exit code is 0.
int run_program(platform::System& system, const Words& words, const std::vector<std::string>& environment);

}  // namespace vx
