// The one ? / * matcher of the system, for grip and marker patterns and
// for file-name masks.
#pragma once

#include <string_view>

namespace vx {

// Whether the whole text matches the pattern: ? matches exactly one byte,
// * any run of bytes including none. Bytes compare exactly; no escapes.
bool wild_match(std::string_view text, std::string_view pattern);

}  // namespace vx
