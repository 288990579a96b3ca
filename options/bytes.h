// Byte classes and byte-wise search: ASCII case folding, blanks, the
// substring search every stage uses, and the reading of option numbers.
// Bytes, not characters: no locale, and bytes 128-255 never change case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vx {

inline char fold_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char fold_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// In place: with upper, a-z become A-Z; without, A-Z become a-z.
void case_fold(char* s, std::size_t n, bool upper);
// The same for any string type of the system (Text, std::string).
template <class S>
void case_fold(S& s, bool upper) {
    case_fold(s.data(), s.size(), upper);
}

// How common a byte is in ordinary text, from 0 to 255: higher for
// commoner ones (the blank is the commonest). Searches look for the rarer
// bytes of a pattern first.
unsigned byte_rank(char c);

// 1 when every byte is a blank, a tab or a line feed (also for "").
bool is_blank_line(std::string_view s);

// First occurrence of pattern within text (NUL bytes are ordinary bytes),
// or nullptr; fold makes a-z equal A-Z. Empty text or pattern: nullptr.
const char* find_sub(const char* text, std::size_t text_len, const char* pattern,
                     std::size_t pattern_len, bool fold);

// find_sub prepared once for a pattern searched in many texts; the
// pattern's bytes must outlive it.
class SubstringSearch {
public:
    SubstringSearch(std::string_view pattern, bool fold);
    const char* find(const char* text, std::size_t text_len) const;
    // The same, tuned for whole blocks of many lines.
    const char* find_in_block(const char* text, std::size_t text_len) const;

private:
    std::string_view pattern_;
    bool fold_;
    std::size_t k1_ = 0, k2_ = 0;  // the rarest byte's index, and the next rarest one's
    bool common_ = false;          // even the rarest byte is a common one
};

// 0 when either is empty or the pattern does not occur; else the index of
// the first occurrence plus the pattern's length.
std::size_t find_end(std::string_view text, std::string_view pattern, bool fold);

// Reads a number as option values are read: leading white space, an
// optional sign, decimal digits up to the first other byte; no digits give
// 0. Keeps the low 16 bits as a signed number (70000 becomes 4464).
std::int16_t read_number16(std::string_view s);

}  // namespace vx
