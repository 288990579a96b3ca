// Search and replace on one line: the -q/-r and -Q/-R pairs, the word
// modes of -j6/-j7/-j8 and the reusable work buffer.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/list.h"
#include "base/memory.h"
#include "base/search.h"
#include "base/utf8.h"
#include "base/utf8_search.h"
#include "text/scratch.h"

namespace vx {

// Word modes: where a match may start and end.
enum WordMode : int {
    word_any = 0,      // anywhere
    word_letters = 1,  // -j6: no letter on either side
    word_ident = 2,    // -j7: no letter and no _ on either side
    word_blanks = 3,   // -j8: a blank or tab before, a blank, tab or line feed after
};

// The line with every match of search replaced, left to right, matches never
// overlapping and replacement texts never searched again; fold makes a-z
// equal A-Z, or with Letters::utf8 ignores the case of UTF-8 letters (a
// match is as long as the text it matched). A plain copy when nothing
// matched or search or line is empty. Builds the result in the scratch work
// buffer, which grows to the larger of the line and its result; a buffer
// that cannot be had ends the process with a message and exit code 1.
Text replace_all(std::string_view line, std::string_view search, std::string_view replacement, bool fold,
                 int word_mode, TextScratch& scratch, Letters letters = Letters::bytes);

// The line with a match at its very start replaced; a plain copy otherwise.
// An empty search string puts the replacement in front of the line.
Text replace_at_start(std::string_view line, std::string_view search, std::string_view replacement, bool fold,
                      int word_mode, Letters letters = Letters::bytes);

// The line after every pair of the two lists, walked in step, in order; a
// pair replaces at the start only when the at-start list (may be null) has
// a node for it with a value other than 0. Surplus strings of the longer
// list are ignored. Always a new string.
Text apply_replacements(std::string_view line, const List& search, const List& replacement, bool fold,
                        int word_mode, const List* at_start, TextScratch& scratch, Letters letters = Letters::bytes);

// apply_replacements on the line in place, for the line pipeline: a line
// that no pair matches is only scanned, never copied. true when the line's
// text changed. finders, when given, holds the search of each string of
// search, in order, prepared once for many lines (with the same fold), and
// how they count letters holds; without them letters are bytes.
bool apply_replacements_in_place(Text& line, const List& search, const List& replacement, bool fold,
                                 int word_mode, const List* at_start, TextScratch& scratch,
                                 const LetterSearch* finders = nullptr);

// Makes the work buffer hold at least bytes; ends the process with
// "\nMemory error: line too long for replacement." and exit code 1 when
// that much cannot be had.
void reserve_replace_buffer(ReplaceBuffer& buffer, std::size_t bytes);

}  // namespace vx
