// The simple definitions that the unit tests and the fuzz targets compare
// the operations on UTF-8 letters with: validity, the search that ignores
// case letter by letter, and the case change of a text line by line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "options/utf8.h"
#include "options/utf8_search.h"
#include "text/utf8_lines.h"

namespace vx::fake {

inline bool valid_utf8(std::string_view s) {
    const char* const end = s.data() + s.size();
    for (const char* p = s.data(); p < end;) {
        const Letter l = decode_letter(p, end);
        if (!is_valid_code(l.code)) return false;
        p += l.length;
    }
    return true;
}

// At each letter boundary in turn, the letters from there compared with
// the pattern's by fold_of: the first that holds, and the length matched.
inline Found folded_find_definition(std::string_view text, std::string_view pattern) {
    const char* const end = text.data() + text.size();
    const char* const pattern_end = pattern.data() + pattern.size();
    if (pattern.empty()) return {};
    for (const char* s = text.data(); s < end; s += letter_length(s, end)) {
        const char* q = s;
        const char* p = pattern.data();
        for (;;) {
            if (p == pattern_end) return {s, static_cast<std::size_t>(q - s)};
            if (q == end) break;
            std::size_t lq = 0, lp = 0;
            if (fold_of_letter(q, end, lq) != fold_of_letter(p, pattern_end, lp)) break;
            q += lq;
            p += lp;
        }
    }
    return {};
}

// The text cut into lines as the line reader cuts them (after a line
// feed, or after width bytes), each line's case changed on its own.
inline std::string case_line_by_line(std::string_view text, std::size_t width, bool upper) {
    const CaseMapper mapper(upper);
    std::string out, buffer;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 0;
        while (i + n < text.size() && n < width && text[i + n] != '\n') ++n;
        if (i + n < text.size() && n < width) ++n;  // the line feed ends the line
        std::string line(text.substr(i, n));
        change_case(line, mapper, buffer);
        out += line;
        i += n;
    }
    return out;
}

}  // namespace vx::fake
