// Shorthand file names (//# as the #-th item of VXFILES) and ;-separated
// path lists.
#pragma once

#include <string_view>

#include "base/list.h"

namespace vx {

// One node per item of the text, split at sep; key given to each node when
// not 0. "a;;b" gives a, (empty), b; "a;" gives only a. Empty for "".
List split_list(std::string_view text, char sep, char key = 0);

// Replaces every text "//k" that names an existing item k (from 1) of the
// shorthand list by a copy of that item. true when any text was replaced.
bool resolve_shorthand(List& options, const List& shorthand);

// Replaces every node whose text begins with "//" by the nodes of its path
// list (split at sep, each keeping the node's letter). true when any was.
bool expand_path_lists(List& list, char sep);

}  // namespace vx
