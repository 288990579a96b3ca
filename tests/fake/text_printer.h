// How a test failure shows a Text: as a quoted string, not as a list of
// characters. Every test that compares Texts includes it, so that gtest
// prints them one way throughout.
#pragma once

#include <ostream>
#include <string_view>

#include "base/memory.h"

namespace vx {

inline void PrintTo(const Text& t, std::ostream* os) { *os << '"' << std::string_view(t) << '"'; }

}  // namespace vx
