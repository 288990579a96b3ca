// Wildcard matching with the greedy star-backtracking algorithm: the same
// answers as trying every start position after each *, in linear-ish time.
#include "text/wild_match.h"

namespace vx {

// Only the most recent * needs to be retried: any earlier * can absorb
// whatever a later retry would need, so backtracking past it never finds a
// match the latest one misses.
bool wild_match(std::string_view text, std::string_view pattern) {
    std::size_t t = 0, p = 0;
    std::size_t star = std::string_view::npos, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace vx
