// Byte classes: ASCII case folding, blanks, and the reading of option
// numbers. Bytes, not characters: no locale, and bytes 128-255 never
// change case.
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

// 1 when every byte is a blank, a tab or a line feed (also for "").
bool is_blank_line(std::string_view s);

// Reads a number as option values are read: leading white space, an
// optional sign, decimal digits up to the first other byte; no digits give
// 0. Keeps the low 16 bits as a signed number (70000 becomes 4464).
std::int16_t read_number16(std::string_view s);

}  // namespace vx
