// Wildcard matching with the greedy star-backtracking algorithm: the same
// answers as trying every start position after each *, in linear-ish time.
#include "text/wild_match.h"

#include <cstring>

namespace vx {

namespace {

// The same walk over UTF-8 letters: ? takes a whole letter, a * is retried
// a letter further on, and a letter of the pattern equals a letter of the
// text when their bytes are the same.
bool wild_match_letters(std::string_view text, std::string_view pattern) {
    const char* const text_end = text.data() + text.size();
    const char* const pattern_end = pattern.data() + pattern.size();
    const char* t = text.data();
    const char* p = pattern.data();
    const char* star = nullptr;
    const char* star_text = nullptr;
    while (t < text_end) {
        if (p < pattern_end && *p == '*') {
            star = p++;
            star_text = t;
            continue;
        }
        if (p < pattern_end) {
            const std::size_t lt = letter_length(t, text_end);
            const std::size_t lp = letter_length(p, pattern_end);
            if (*p == '?' || (lp == lt && std::memcmp(p, t, lp) == 0)) {
                p += lp;
                t += lt;
                continue;
            }
        }
        if (!star) return false;
        p = star + 1;
        star_text += letter_length(star_text, text_end);
        t = star_text;
    }
    while (p < pattern_end && *p == '*') ++p;
    return p == pattern_end;
}

}  // namespace

// Only the most recent * needs to be retried: any earlier * can absorb
// whatever a later retry would need, so backtracking past it never finds a
// match the latest one misses. In ASCII text a letter is a byte either way.
bool wild_match(std::string_view text, std::string_view pattern, Letters letters) {
    if (letters == Letters::utf8 && !is_ascii(text)) return wild_match_letters(text, pattern);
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
