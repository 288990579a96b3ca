// Line transforms that need no search: tabs, blank runs, trimming,
// reversal and a text before every character.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/memory.h"

namespace vx {

// Each transform changes the line in place and treats the line feeds at its
// very end as outside the text. Blanks are the blank and the tab only.

// Every tab becomes a blank. 1 if a tab was replaced, else 0.
int tabs_to_blanks(Text& line);

// Every run of blanks and tabs becomes one blank; line feeds end a run.
// 1 if a tab was replaced or a run was shortened, else 0.
int absorb_blanks(Text& line);

// Kinds of trim_blanks.
enum TrimKind : int { trim_both = 0, trim_leading = 1, trim_trailing = 2 };

// Removes leading (both, leading) and trailing (both, trailing) blanks; the
// trailing blanks are those before the run of line feeds that ends the line,
// which stays. The number of bytes removed.
std::size_t trim_blanks(Text& line, TrimKind kind);

// Reverses the line; a final line feed stays last.
void reverse_line(Text& line);

// Puts the text in front of every byte of the line; the line feeds at the
// end become one. Placeholder form: when the text begins with the byte 255
// and a second byte p, the text proper follows those two bytes and each p
// in its copy is replaced by the byte that copy stands before. Always 1.
int affix_each_char(Text& line, std::string_view text);

}  // namespace vx
