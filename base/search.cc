// The substring search: a vector filter on the pattern's two rarest bytes,
// memchr on its rarest byte for blocks when that byte is rare, and a linear
// search as the fallback (memmem, or a folded one).
#include "base/search.h"

#include <cstring>
#include <vector>

#include "base/bytes.h"

namespace vx {

namespace {

// How common a byte is in ordinary text, higher for more common ones. The
// search looks for the pattern's rarest byte first, so that it stops at
// few false candidates.
constexpr unsigned rank_of(unsigned c) {
    constexpr char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";  // most common first
    if (c == ' ') return 255;
    if (c == '\n' || c == '\t') return 200;
    if (c >= 'A' && c <= 'Z') return rank_of(c + 32) - 120;
    if (c >= 'a' && c <= 'z') {
        for (unsigned i = 0; i < 26; ++i) {
            if (static_cast<unsigned char>(kLetters[i]) == c) return 250 - i * 4;
        }
    }
    if (c >= '0' && c <= '9') return 110;
    if (c >= 33 && c < 127) return 90;
    return 40;
}

struct RankTable {
    unsigned char rank[256];
    constexpr RankTable() : rank() {
        for (unsigned c = 0; c < 256; ++c) rank[c] = static_cast<unsigned char>(rank_of(c));
    }
};
constexpr RankTable kRanks;

}  // namespace

unsigned byte_rank(char c) { return kRanks.rank[static_cast<unsigned char>(c)]; }

namespace {

std::size_t rarest_index(const char* pattern, std::size_t n) {
    std::size_t best = 0;
    unsigned best_rank = 256;
    const std::size_t limit = n < 32 ? n : 32;
    for (std::size_t i = 0; i < limit; ++i) {
        const unsigned r = kRanks.rank[static_cast<unsigned char>(pattern[i])];
        if (r < best_rank) {
            best_rank = r;
            best = i;
        }
    }
    return best;
}

bool equal_folded(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (fold_upper(a[i]) != fold_upper(b[i])) return false;
    }
    return true;
}

// After this many candidates that failed, plus one per 16 bytes searched,
// the search goes on with one that is linear in every case: memmem, or
// linear_folded when case is ignored.
constexpr std::size_t kCandidateAllowance = 64;

// The first occurrence of pattern in text with a-z equal to A-Z, in time
// linear in their lengths (Knuth, Morris and Pratt over folded bytes).
// Only patterns that defeat the candidate filters get here, so the table
// it allocates is not a cost of the common path.
const char* linear_folded(const char* text, std::size_t text_len, const char* pattern, std::size_t pattern_len) {
    if (pattern_len == 0 || pattern_len > text_len) return nullptr;
    std::vector<std::size_t> border(pattern_len, 0);  // border[i]: longest proper border of pattern[0..i]
    for (std::size_t i = 1, b = 0; i < pattern_len; ++i) {
        while (b > 0 && fold_upper(pattern[i]) != fold_upper(pattern[b])) b = border[b - 1];
        if (fold_upper(pattern[i]) == fold_upper(pattern[b])) ++b;
        border[i] = b;
    }
    for (std::size_t i = 0, matched = 0; i < text_len; ++i) {
        while (matched > 0 && fold_upper(text[i]) != fold_upper(pattern[matched])) matched = border[matched - 1];
        if (fold_upper(text[i]) == fold_upper(pattern[matched])) ++matched;
        if (matched == pattern_len) return text + i + 1 - pattern_len;
    }
    return nullptr;
}

// The linear search of the rest of text, from start on.
const char* linear_rest(const char* text, std::size_t text_len, const char* start, const char* pattern,
                        std::size_t pattern_len, bool fold) {
    const std::size_t left = text_len - static_cast<std::size_t>(start - text);
    return fold ? linear_folded(start, left, pattern, pattern_len)
                : static_cast<const char*>(memmem(start, left, pattern, pattern_len));
}

// Texts up to this long (a line, not a block) are searched with the
// pair filter where there is one; so are longer ones when even the
// pattern's rarest byte is common, where memchr would stop too often.
constexpr std::size_t kShortText = 1024;
constexpr unsigned kCommonRank = 171;  // the rank of 'v'; rarer bytes suit memchr

// The pattern's n bytes at a candidate: short patterns are compared in
// line, without the cost of a call.
inline bool same_at(const char* a, const char* pattern, std::size_t n) {
    if (n > 8) return std::memcmp(a, pattern, n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != pattern[i]) return false;
    }
    return true;
}

#if defined(__SSE2__)
// Sixteen bytes in a vector register (the vector extension of GCC and
// Clang); a comparison gives 0 or all ones in each byte.
using Bytes16 = char __attribute__((vector_size(16)));

inline Bytes16 load16(const char* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Bytes16 splat16(char c) {
    Bytes16 v;
    for (int i = 0; i < 16; ++i) v[i] = c;
    return v;
}

// One bit per byte of the vector: its top bit.
inline unsigned top_bits(Bytes16 v) { return static_cast<unsigned>(__builtin_ia32_pmovmskb128(v)); }

// Sixteen starts at a time: a start is a candidate when the text holds the
// pattern's two rarest bytes where the pattern has them; only candidates
// are compared. With common letters this beats memchr for one byte, which
// stops at many false candidates and pays a call for each. Needs
// pattern_len >= 2.
template <bool Fold, bool Wide>
const char* find_by_pair(const char* text, std::size_t text_len, const char* pattern, std::size_t pattern_len,
                         std::size_t k1, std::size_t k2) {
    const std::size_t starts = text_len - pattern_len + 1;
    // Folded, a byte matches in either case.
    const char b1 = Fold ? fold_upper(pattern[k1]) : pattern[k1], c1 = Fold ? fold_lower(pattern[k1]) : b1;
    const char b2 = Fold ? fold_upper(pattern[k2]) : pattern[k2], c2 = Fold ? fold_lower(pattern[k2]) : b2;
    const Bytes16 v1 = splat16(b1), w1 = splat16(c1);
    const Bytes16 v2 = splat16(b2), w2 = splat16(c2);
    auto same = [pattern, pattern_len](const char* at) {
        return Fold ? equal_folded(at, pattern, pattern_len) : same_at(at, pattern, pattern_len);
    };
    // The candidates among the 16 starts from i, as bits.
    auto candidates = [&](std::size_t i) {
        const Bytes16 a = load16(text + i + k1);
        const Bytes16 b = load16(text + i + k2);
        Bytes16 m1 = reinterpret_cast<Bytes16>(a == v1), m2 = reinterpret_cast<Bytes16>(b == v2);
        if constexpr (Fold) {
            m1 |= reinterpret_cast<Bytes16>(a == w1);
            m2 |= reinterpret_cast<Bytes16>(b == w2);
        }
        return top_bits(m1 & m2);
    };
    std::size_t failures = 0;
    const char* found = nullptr;
    // Checks the candidates of mask (starts from i); true when the search
    // is over: a hit, or the linear fallback's answer, is in found.
    auto check = [&](std::size_t i, unsigned mask) {
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (same(text + at)) {
                found = text + at;
                return true;
            }
            // A pattern that keeps failing goes on with a linear search.
            if (++failures > kCandidateAllowance + at / 16) {
                found = linear_rest(text, text_len, text + at + 1, pattern, pattern_len, Fold);
                return true;
            }
            mask &= mask - 1;
        }
        return false;
    };
    std::size_t i = 0;
    // On a block, 32 starts a step while they last: one test for two
    // windows (on a line the set-up would cost more than it saves).
    if constexpr (Wide) {
        for (; i + 32 <= starts; i += 32) {
            const unsigned mask = candidates(i) | (candidates(i + 16) << 16);
            if (mask != 0 && check(i, mask)) return found;
        }
    }
    for (; i + 16 <= starts; i += 16) {
        if (check(i, candidates(i))) return found;
    }
    // The last starts: one more step of 16 that overlaps the one before,
    // without the starts already checked.
    if (i < starts && starts >= 16) {
        const std::size_t j = starts - 16;
        if (check(j, candidates(j) & ~((1u << (i - j)) - 1u))) return found;
        return nullptr;
    }
    for (; i < starts; ++i) {
        const char x1 = text[i + k1], x2 = text[i + k2];
        if ((x1 == b1 || x1 == c1) && (x2 == b2 || x2 == c2) && same(text + i)) return text + i;
    }
    return nullptr;
}
#endif

// Candidates come from memchr on the pattern's rarest byte and are checked
// in place: on short lines this beats memmem, whose set-up costs more
// than the search. A pattern that keeps producing false candidates falls
// back to memmem, so no input is searched in quadratic time.
const char* find_by_anchor(const char* text, std::size_t text_len, const char* pattern, std::size_t pattern_len,
                           bool fold) {
    if (!fold) {
        const std::size_t k = rarest_index(pattern, pattern_len);
        const char anchor = pattern[k];
        const char* const last = text + (text_len - pattern_len);  // the last possible start
        const char* start = text;
        std::size_t failures = 0;
        while (start <= last) {
            const char* a = static_cast<const char*>(
                std::memchr(start + k, anchor, static_cast<std::size_t>(last - start) + 1));
            if (!a) return nullptr;
            const char* candidate = a - k;
            if (same_at(candidate, pattern, pattern_len)) return candidate;
            start = candidate + 1;
            if (++failures > kCandidateAllowance + static_cast<std::size_t>(start - text) / 16) {
                return linear_rest(text, text_len, start, pattern, pattern_len, false);
            }
        }
        return nullptr;
    }
    // Folded: the rarest byte in either case. Each case's next occurrence
    // is kept, so every byte is scanned at most once per case.
    const std::size_t k = rarest_index(pattern, pattern_len);
    const char up = fold_upper(pattern[k]);
    const char low = fold_lower(pattern[k]);
    const char* const last = text + (text_len - pattern_len);
    const char* const scan_end = last + k + 1;  // anchors lie before this
    const char* start = text;
    const char* next_up = nullptr;
    const char* next_low = nullptr;
    bool up_done = false, low_done = up == low;
    std::size_t failures = 0;
    while (start <= last) {
        const char* from = start + k;
        if (!up_done && (!next_up || next_up < from)) {
            next_up = static_cast<const char*>(std::memchr(from, up, static_cast<std::size_t>(scan_end - from)));
            if (!next_up) up_done = true;
        }
        if (!low_done && (!next_low || next_low < from)) {
            next_low = static_cast<const char*>(std::memchr(from, low, static_cast<std::size_t>(scan_end - from)));
            if (!next_low) low_done = true;
        }
        const char* a = nullptr;
        if (!up_done) a = next_up;
        if (!low_done && (!a || next_low < a)) a = next_low;
        if (!a) return nullptr;
        const char* candidate = a - k;
        if (equal_folded(candidate, pattern, pattern_len)) return candidate;
        start = candidate + 1;
        if (++failures > kCandidateAllowance + static_cast<std::size_t>(start - text) / 16) {
            return linear_rest(text, text_len, start, pattern, pattern_len, true);
        }
    }
    return nullptr;
}

}  // namespace

SubstringSearch::SubstringSearch(std::string_view pattern, bool fold) : pattern_(pattern), fold_(fold) {
    const std::size_t n = pattern.size();
    if (n < 2) return;
    // The rarest byte, and the rarest other one.
    k1_ = rarest_index(pattern.data(), n);
    k2_ = k1_ == 0 ? 1 : 0;
    const std::size_t limit = n < 32 ? n : 32;
    auto rank = [&](std::size_t i) { return kRanks.rank[static_cast<unsigned char>(pattern[i])]; };
    for (std::size_t i = 0; i < limit; ++i) {
        if (i != k1_ && rank(i) < rank(k2_)) k2_ = i;
    }
    const char rarest = fold ? fold_lower(pattern[k1_]) : pattern[k1_];
    common_ = kRanks.rank[static_cast<unsigned char>(rarest)] >= kCommonRank;
}

const char* SubstringSearch::find(const char* text, std::size_t text_len) const {
    const char* pattern = pattern_.data();
    const std::size_t pattern_len = pattern_.size();
    if (text_len == 0 || pattern_len == 0 || pattern_len > text_len) return nullptr;
    if (!fold_ && pattern_len == 1) return static_cast<const char*>(std::memchr(text, pattern[0], text_len));
#if defined(__SSE2__)
    if (pattern_len >= 2 && (text_len <= kShortText || common_)) {
        return fold_ ? find_by_pair<true, false>(text, text_len, pattern, pattern_len, k1_, k2_)
                     : find_by_pair<false, false>(text, text_len, pattern, pattern_len, k1_, k2_);
    }
#endif
    return find_by_anchor(text, text_len, pattern, pattern_len, fold_);
}

const char* SubstringSearch::find_in_block(const char* text, std::size_t text_len) const {
#if defined(__SSE2__)
    const std::size_t pattern_len = pattern_.size();
    if (common_ && pattern_len >= 2 && pattern_len <= text_len && text_len > kShortText) {
        return fold_ ? find_by_pair<true, true>(text, text_len, pattern_.data(), pattern_len, k1_, k2_)
                     : find_by_pair<false, true>(text, text_len, pattern_.data(), pattern_len, k1_, k2_);
    }
#endif
    return find(text, text_len);
}

const char* find_sub(const char* text, std::size_t text_len, const char* pattern, std::size_t pattern_len,
                     bool fold) {
    return SubstringSearch(std::string_view(pattern, pattern_len), fold).find(text, text_len);
}

std::size_t find_end(std::string_view text, std::string_view pattern, bool fold) {
    const char* hit = find_sub(text.data(), text.size(), pattern.data(), pattern.size(), fold);
    if (!hit) return 0;
    return static_cast<std::size_t>(hit - text.data()) + pattern.size();
}

}  // namespace vx
