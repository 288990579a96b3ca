// Several strings searched in one pass: where in a text one of them occurs,
// prepared once for a set of strings searched in many texts. Bytes, not
// characters: ignoring case folds only a-z and A-Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "base/utf8.h"

namespace vx {

// The tables of the fingerprint filter: each string is known by a
// fingerprint of up to three bytes within it, and the strings are sorted
// into eight groups, one bit each.
struct FingerprintFilter {
    // More strings share a group each, and the groups' tables then allow
    // more bytes: beyond four to a group (measured on words of random
    // letters in English text) the false candidates cost more than the
    // automaton's steps.
    static constexpr std::size_t kMostStrings = 32;
    // For fingerprint byte j, the groups that allow a byte with that low
    // (lo) or high (hi) half, by the half's value; each table twice, as the
    // vector instruction looks up in two lanes of 16.
    alignas(32) std::uint8_t lo[3][32];
    alignas(32) std::uint8_t hi[3][32];
    // The same by whole byte, for the last starts of a text.
    std::uint8_t by_byte[3][256];
    int width = 1;  // fingerprint bytes, 1 to 3
    // Per string, where its fingerprint begins within it, and its first
    // eight bytes (fewer for a shorter one: the mask keeps those) for a
    // quick first check of a candidate.
    std::uint32_t offset[kMostStrings];
    std::uint64_t head[kMostStrings];
    std::uint64_t head_mask[kMostStrings];
    // Per group, its strings.
    std::uint8_t members[8][kMostStrings];
    std::uint8_t member_count[8];
};

class MultiSearch {
public:
    // How a set of strings is searched.
    enum class Method {
        best,       // the filter where the processor and the set allow it, else the automaton
        automaton,  // one step per byte of the text: any number of strings, on any processor
        filter,     // 32 starts at a time on the fingerprints (x86 with AVX2), at most
                    // FingerprintFilter::kMostStrings strings
    };

    // Whether the strings can be searched together: there is at least
    // one, none is empty, and their automaton is of a bounded size.
    static bool accepts(std::span<const std::string_view> strings, bool fold);
    // Whether this processor runs the filter.
    static bool filter_available();

    // The strings must be accepted; their bytes are copied. With fold,
    // a-z equal A-Z. The filter, asked for where it cannot serve (another
    // processor, too many strings), gives the automaton. With letters of
    // UTF-8, the fingerprints keep off the bytes that begin a sequence of
    // two or more: text in one script repeats a few of those in nearly
    // every letter, so they tell places apart no better than blanks.
    MultiSearch(std::span<const std::string_view> strings, bool fold, Method method = Method::best,
                Letters letters = Letters::bytes);

    // Some occurrence of one of the strings within the text, or nullptr
    // when none occurs. No occurrence lies wholly before the one found
    // (none ends at or before its start): when no string holds a line feed
    // before its last byte, the line holding it is the first line of the
    // text that holds any of the strings.
    const char* find(const char* text, std::size_t text_len) const {
        std::size_t string = 0;
        return find(text, text_len, string);
    }
    // The same, and which of the strings (by its place among them) begins
    // where the occurrence found does.
    const char* find(const char* text, std::size_t text_len, std::size_t& string) const;

    Method method() const { return filtered_ ? Method::filter : Method::automaton; }

private:
    void build_automaton();
    void build_filter(Letters letters);
    const char* find_by_automaton(const char* text, std::size_t text_len, std::size_t& string) const;
    const char* find_by_filter(const char* text, std::size_t text_len, std::size_t& string) const;

    bool fold_;
    // The strings one after another (folded to upper case with fold), and
    // where each begins in it; the last entry is the total length.
    Text bytes_;
    std::vector<std::uint32_t, CountingAllocator<std::uint32_t>> starts_;

    // The automaton: bytes become classes (the bytes of no string share
    // class 0), and each state has one entry per class: the next state,
    // times the number of classes. The states from match_from_ on end an
    // occurrence; match_length_ holds its length and match_string_ its
    // string, by state.
    std::uint16_t class_of_[256] = {};
    std::uint32_t classes_ = 1;
    std::uint32_t match_from_ = 0;
    std::vector<std::uint32_t, CountingAllocator<std::uint32_t>> next_;
    std::vector<std::uint32_t, CountingAllocator<std::uint32_t>> match_length_;
    std::vector<std::uint32_t, CountingAllocator<std::uint32_t>> match_string_;

    bool filtered_ = false;
    FingerprintFilter filter_;
};

}  // namespace vx
