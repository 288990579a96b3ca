// Option-file lines into words: blanks separate, double quotes group, a
// backslash before a double quote makes it an ordinary character.
#pragma once

#include <string_view>

#include "options/letters.h"

namespace vx {

// The words of one option-file line (without the program path). More than
// 32767 words end the process with "\nCMD too long." and exit code 1.
Words split_option_line(std::string_view line);

}  // namespace vx
