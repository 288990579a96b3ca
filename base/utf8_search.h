// Substring search that ignores case in UTF-8 text, where a match is as
// long as the text it matched, and the search of one string as a run's
// letters ask for it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/memory.h"
#include "base/search.h"
#include "base/utf8.h"

namespace vx {

// Where a search found its string: the first byte and the number of bytes
// matched; at is null when there is no occurrence.
struct Found {
    const char* at = nullptr;
    std::size_t length = 0;
    explicit operator bool() const { return at != nullptr; }
};

// The first occurrence of a pattern in UTF-8 text with the letters compared
// by fold_of: a letter of the pattern matches every letter of its case
// class, whose length in bytes may differ from its own (long s and s,
// the Kelvin sign and k). A byte that starts no valid sequence matches only
// itself as a letter. Text of ASCII bytes only is searched as bytes.
class FoldedSearch {
public:
    explicit FoldedSearch(std::string_view pattern);
    // The searches point into the pattern's own copy: a copy prepares anew.
    FoldedSearch(const FoldedSearch& other) : FoldedSearch(std::string_view(other.pattern_)) {}
    FoldedSearch& operator=(const FoldedSearch&) = delete;

    Found find(const char* text, std::size_t n) const {
        return ascii_prefix(text, n) == n ? find_ascii(text, n) : find_letters(text, n);
    }
    // The same for text known to hold no byte of 0x80 or above, and for
    // such text in whole blocks of many lines.
    Found find_ascii(const char* text, std::size_t n) const;
    const char* find_ascii_in_block(const char* text, std::size_t n) const {
        return ascii_search_ ? ascii_search_->find_in_block(text, n) : nullptr;
    }
    // The same for any text.
    Found find_letters(const char* text, std::size_t n) const;

    // The pattern's letters, by their fold_of.
    std::span<const char32_t> keys() const { return {keys_.data(), keys_.size()}; }
    // The pattern as the ASCII bytes of its keys; empty when a key is no
    // ASCII byte (in ASCII text it then never occurs).
    std::string_view ascii_keys() const { return ascii_; }
    // The occurrence in the text from text to end whose letter number
    // letter (of the pattern) starts at at, a letter boundary of the text;
    // none when the letters around at do not match.
    Found match_around(const char* text, const char* end, const char* at, std::size_t letter) const;

private:
    Found verify(const char* text, const char* end, const char* at) const;
    Found find_linear(const char* text, const char* end) const;

    Text pattern_;
    std::vector<char32_t, CountingAllocator<char32_t>> keys_;  // fold_of of each letter of the pattern
    // In ASCII text only ASCII letters match: the pattern as the ASCII
    // bytes of its keys, when every key is one.
    Text ascii_;
    std::optional<SubstringSearch> ascii_search_;
    // The anchor: the letters first to (not including) last of the
    // pattern, found as one of its forms in the text, and then the rest
    // compared around it. A run of letters without case has one form, its
    // bytes; a single letter has one form per letter of its case class.
    std::size_t first_ = 0, last_ = 0;
    bool anchor_invalid_ = false;  // the anchor is a byte that starts no sequence
    std::size_t form_count_ = 0;
    char forms_[kMaxCaseClass][4] = {};
    std::string_view form_views_[kMaxCaseClass];
    std::optional<SubstringSearch> form_searches_[kMaxCaseClass];
};

// One string searched for in many texts as the run's letters ask: the byte
// search (with a-z equal to A-Z under fold), or FoldedSearch when case is
// ignored and letters are UTF-8 characters.
class LetterSearch {
public:
    LetterSearch(std::string_view pattern, bool fold, Letters letters)
        : bytes_(pattern, fold), length_(pattern.size()) {
        if (fold && letters == Letters::utf8) folded_.emplace(pattern);
    }

    Found find(const char* text, std::size_t n) const {
        if (folded_) return folded_->find(text, n);
        return {bytes_.find(text, n), length_};
    }

    // The byte search, and the folded one when there is one.
    const SubstringSearch& bytes() const { return bytes_; }
    const FoldedSearch* folded() const { return folded_ ? &*folded_ : nullptr; }

private:
    SubstringSearch bytes_;
    std::size_t length_;
    std::optional<FoldedSearch> folded_;
};

}  // namespace vx
