// The run loop: one run from its words to its exit code.
#pragma once

#include <cstdint>

#include "options/letters.h"

namespace vx {

// Executes one run (word 0 is the program path); the run's exit code.
std::int16_t execute_run(const Words& words, const LetterClasses& classes = {});

}  // namespace vx
