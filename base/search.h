// The substring search every stage uses: one pattern in many texts, the
// pattern's rarest bytes looked for first. Bytes, not characters: ignoring
// case folds only a-z and A-Z.
#pragma once

#include <cstddef>
#include <string_view>

namespace vx {

// How common a byte is in ordinary text, from 0 to 255: higher for
// commoner ones (the blank is the commonest). Searches look for the rarer
// bytes of a pattern first.
unsigned byte_rank(char c);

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

}  // namespace vx
