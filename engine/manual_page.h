// The manual page in the man macros of roff, made from the option table,
// the stages of a line and the exit selectors, so that it says what the
// help says and cannot drift from it.
#pragma once

#include <string>
#include <string_view>

#include "options/option_table.h"

namespace vx {

// The text as roff prints it literally inside a line: backslashes, dashes,
// quotes and the characters some output devices change become escapes, and
// a line feed a blank; a line may break after a '/'.
std::string roff_text(std::string_view text);

// An option as the manual page heads its entry: the dash and the letters
// in bold, the value mark in italics.
std::string roff_option_head(const OptionEntry& e);

// A description of the option table, its help lines joined into one, with
// the help's '+' in front when the option needs the console or VXENV.
std::string joined_description(const OptionEntry& e);

// The whole page.
std::string manual_page();

}  // namespace vx
