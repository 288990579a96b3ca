// Several strings searched in one pass in UTF-8 text with the case of their
// letters ignored: where in a text one of them occurs, prepared once for a
// set of strings searched in many texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "base/multi_search.h"
#include "base/utf8.h"
#include "base/utf8_search.h"

namespace vx {

// The letters of the strings are compared by fold_of, as FoldedSearch
// compares those of one string: a letter matches every letter of its case
// class, whose length in bytes may differ from its own. Each string is
// known by an anchor, a few letters of it whose case forms are few; the
// forms of every anchor are searched together by the multi-string search,
// and each place one occurs is checked letter by letter around it. Text of
// ASCII bytes alone is searched for the strings whose letters fold to ASCII
// ones, as bytes.
class FoldedMultiSearch {
public:
    // Whether the strings can be searched together: there is at least one,
    // none is empty, and the multi-string searches they need are of a
    // bounded size.
    static bool accepts(std::span<const std::string_view> strings);
    // Whether every letter of the strings folds as one byte: MultiSearch
    // with a-z equal to A-Z then finds what this search finds, and faster.
    static bool folds_as_bytes(std::span<const std::string_view> strings);

    // The strings must be accepted; their bytes are copied.
    explicit FoldedMultiSearch(std::span<const std::string_view> strings);

    // Some occurrence of one of the strings within the text, or nullptr
    // when none occurs. No occurrence lies wholly before the one found
    // (none ends at or before its start), as with MultiSearch.
    const char* find(const char* text, std::size_t n) const {
        return ascii_prefix(text, n) == n ? find_ascii(text, n) : find_letters(text, n);
    }
    // The same for text known to hold no byte of 0x80 or above.
    const char* find_ascii(const char* text, std::size_t n) const;
    // The same for any text.
    const char* find_letters(const char* text, std::size_t n) const;

private:
    // A string and its anchor: the letter of the string that begins it, and
    // the first bytes of its forms (ASCII letters in upper case), one bit
    // each, for a quick test of a place before the check.
    struct Pattern {
        FoldedSearch search;
        std::size_t anchor_letter = 0;
        bool anchor_invalid = false;  // the anchor is a byte that starts no sequence
        // When the anchor is the whole string, its forms: one of them where
        // a place begins is an occurrence.
        std::vector<Text, CountingAllocator<Text>> whole;
        std::uint64_t first_bytes[4] = {};
        bool may_begin_at(char c) const {
            const unsigned b = static_cast<unsigned char>(c);
            return (first_bytes[b >> 6] >> (b & 63) & 1) != 0;
        }
    };

    const char* occurrence_at(const char* text, const char* at, const char* end) const;
    const char* find_linear(const char* text, const char* end) const;
    static Found whole_at(const Pattern& p, const char* at, const char* end);

    std::vector<Pattern, CountingAllocator<Pattern>> patterns_;
    // Per form of the anchors, in the order the multi-string search has
    // them, the string whose anchor it is.
    std::vector<std::uint32_t, CountingAllocator<std::uint32_t>> form_pattern_;
    std::optional<MultiSearch> ascii_;  // the ASCII keys of the strings that have them
    std::optional<MultiSearch> anchors_;
    std::size_t longest_form_ = 0;
};

}  // namespace vx
