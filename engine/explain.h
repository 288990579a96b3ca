// A run read back to its user: how vx takes each word, with its letter's
// help entry and its value as taken, what the run would read and how, and
// the mistakes that are easy to make. Nothing is read, written, asked or
// played: the -^ files stay closed, the environment block untouched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/process_context.h"
#include "options/letters.h"
#include "platform/system.h"

namespace vx {

// The explanation of one run (word 0 is the program path): lines indented
// by two blanks, each ending with a line feed. environment: the entries
// the program started with. A -j width is taken into the process context,
// as the run would take it.
std::string explain_run(platform::System& system, ProcessContext& process, const Words& words,
                        const std::vector<std::string>& environment);

// A word as a shell would need it typed: as it is when it holds only
// letters, digits and a few marks, else in single quotes.
std::string shell_word(std::string_view word);

// Whether a plain word names a regular file, which -f would read.
bool names_a_file(platform::System& system, std::string_view word);

// The hint for such a word when standard input is about to be read:
// "WORD is a word whose lines are dropped; standard input is read
// (-fWORD reads the file)".
std::string plain_word_file_hint(std::string_view word);

}  // namespace vx
