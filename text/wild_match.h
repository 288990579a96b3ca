// The one ? / * matcher of the system, for grip and marker patterns and
// for file-name masks.
#pragma once

#include <string_view>

#include "base/utf8.h"

namespace vx {

// Whether the whole text matches the pattern: ? matches exactly one letter,
// * any run of letters including none. Letters compare exactly; no
// escapes. A letter is a byte, or with Letters::utf8 a UTF-8 character.
bool wild_match(std::string_view text, std::string_view pattern, Letters letters = Letters::bytes);

}  // namespace vx
