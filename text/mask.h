// The mask filter of -m: only the parts of a line that match a mask stay,
// shaped by the pre-marks of -k# and the post-marks of -K#.
#pragma once

#include <string_view>

#include "base/list.h"
#include "base/memory.h"
#include "base/utf8.h"
#include "text/scratch.h"

namespace vx {

// The mark set of -k or -K: the bytes whose codes are the list's values
// (low 8 bits, a value whose low 8 bits are 0 adds nothing), up to the
// first value 0. No list, or an empty one, gives a blank and a line feed.
Text marks_from_codes(const List* codes);

enum MaskResult : int {
    mask_no_match = 0,   // empty line, no masks, or nothing counted and the line unchanged
    mask_unchanged = 1,  // some occurrence counted and the line is unchanged
    mask_changed = 2,    // the line changed
    mask_emptied = 3,    // the line became empty
};

// Keeps the occurrences of the masks that have a pre-mark (or the line's
// end) on both sides, each behind one post-mark separator, and removes the
// rest; the separator before the leftmost kept occurrence goes. An empty
// pre-mark set lets every occurrence count, an empty post-mark set keeps no
// separators. fold makes a-z equal A-Z, or with Letters::utf8 ignores the
// case of UTF-8 letters. A MaskResult.
int mask_filter(Text& line, const List& masks, std::string_view pre_marks, std::string_view post_marks, bool fold,
                TextScratch& scratch, Letters letters = Letters::bytes);

}  // namespace vx
