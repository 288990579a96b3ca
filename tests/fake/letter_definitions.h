// The simple definitions that the unit tests and the fuzz targets compare
// the operations on UTF-8 letters with: validity, the search that ignores
// case letter by letter, and the case change of a text line by line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "base/utf8_search.h"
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

// Letters that fold together (cases of one letter, of other lengths too),
// caseless ones, bytes that start no sequence and a cut-off one: random
// texts from the first few of them make searches that ignore case find
// candidates often and fail late.
inline constexpr const char* kFoldingLetters[] = {
    "a", "A", "s", "S", "ſ", "k", "K", "\u212A", "σ", "ς", "Σ", "é", "É", "中", "😀", "ß", "ẞ",
    "\x80", "\xc3", "\xff", "i", "ı", "İ", " ", "\n", "\xe4\xb8"};

// A text of that many letters, each one of the first alphabet of them.
template <class Random>
std::string random_folding_letters(Random& next, std::size_t letters, std::size_t alphabet) {
    std::string s;
    for (std::size_t i = 0; i < letters; ++i) s += kFoldingLetters[next() % alphabet];
    return s;
}

// Random text for a search that ignores case: short, or long enough for a
// search's windows to grow and for its candidates to keep failing.
template <class Random>
std::string random_folding_text(Random& next, std::size_t alphabet) {
    return random_folding_letters(next, next() % 3 == 0 ? 2000 + next() % 3000 : next() % 50, alphabet);
}

// A string to search for in the text: one to four letters, or half of the
// time a piece of the text with its ASCII letters in upper case.
template <class Random>
std::string random_folding_pattern(Random& next, const std::string& text, std::size_t alphabet) {
    std::string pattern = random_folding_letters(next, 1 + next() % 4, alphabet);
    if (next() % 2 && text.size() > 8) {
        const std::size_t from = next() % (text.size() - 4);
        pattern = text.substr(from, 1 + next() % 7);
        for (char& ch : pattern) ch = static_cast<char>((ch >= 'a' && ch <= 'z') ? ch - 32 : ch);
    }
    return pattern;
}

// The text cut into lines as the line reader cuts them (after a line
// feed, or after width bytes), each line's case changed on its own: by a
// mapper (sixty-four bytes at a time where the processor can, or sixteen),
// or letter by letter by the definition.
enum class CaseWay { wide, narrow, definition };

inline std::string case_line_by_line(std::string_view text, std::size_t width, bool upper,
                                     CaseWay way = CaseWay::wide) {
    const CaseMapper mapper(upper, way == CaseWay::wide);
    std::string out, buffer;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 0;
        while (i + n < text.size() && n < width && text[i + n] != '\n') ++n;
        if (i + n < text.size() && n < width) ++n;  // the line feed ends the line
        std::string line(text.substr(i, n));
        if (way == CaseWay::definition) {
            buffer.resize(2 * n);
            line.assign(buffer.data(), change_case_letters(line.data(), n, upper, buffer.data()));
        } else {
            change_case(line, mapper, buffer);
        }
        out += line;
        i += n;
    }
    return out;
}

}  // namespace vx::fake
