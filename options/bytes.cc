// Byte classes and the substring search: a vector filter on the first and
// last byte for lines, memchr on the pattern's rarest byte for blocks,
// memmem as the linear fallback.
#include "options/bytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx {

bool is_blank_line(std::string_view s) {
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\n') return false;
    }
    return true;
}

void case_fold(char* s, std::size_t n, bool upper) {
    if (upper) {
        for (std::size_t i = 0; i < n; ++i) s[i] = fold_upper(s[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i) s[i] = fold_lower(s[i]);
    }
}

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
// the search goes on with memmem, which is linear in every case.
constexpr std::size_t kCandidateAllowance = 64;

// Texts up to this long (a line, not a block) are searched with the
// first-and-last-byte filter where there is one.
constexpr std::size_t kShortText = 1024;

#if defined(__SSE2__)
// Sixteen starts at a time: a start is a candidate when the text holds the
// pattern's first byte there and its last byte where the pattern would
// end; only candidates are compared. On text of line length this beats a
// memchr for one byte, which finds many false candidates for common
// letters and pays a call for each. Needs pattern_len >= 2.
const char* find_first_last(const char* text, std::size_t text_len, const char* pattern, std::size_t pattern_len) {
    const std::size_t starts = text_len - pattern_len + 1;
    const std::size_t back = pattern_len - 1;
    const char first = pattern[0], last = pattern[back];
    const __m128i vfirst = _mm_set1_epi8(first);
    const __m128i vlast = _mm_set1_epi8(last);
    std::size_t failures = 0;
    std::size_t i = 0;
    for (; i + 16 <= starts; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + back));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, vfirst), _mm_cmpeq_epi8(b, vlast))));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(text + at + 1, pattern + 1, pattern_len - 2) == 0) return text + at;
            // A pattern that keeps failing goes on with memmem, which is
            // linear in every case.
            if (++failures > kCandidateAllowance + at / 16) {
                return static_cast<const char*>(memmem(text + at + 1, text_len - at - 1, pattern, pattern_len));
            }
            mask &= mask - 1;
        }
    }
    for (; i < starts; ++i) {
        if (text[i] == first && text[i + back] == last && std::memcmp(text + i + 1, pattern + 1, pattern_len - 2) == 0) {
            return text + i;
        }
    }
    return nullptr;
}
#endif

}  // namespace

// Candidates come from memchr on the pattern's rarest byte and are checked
// with memcmp: on short lines this beats memmem, whose set-up costs more
// than the search. A pattern that keeps producing false candidates falls
// back to memmem, so no input is searched in quadratic time.
const char* find_sub(const char* text, std::size_t text_len, const char* pattern, std::size_t pattern_len,
                     bool fold) {
    if (text_len == 0 || pattern_len == 0 || pattern_len > text_len) return nullptr;
    if (!fold) {
        if (pattern_len == 1) return static_cast<const char*>(std::memchr(text, pattern[0], text_len));
#if defined(__SSE2__)
        if (text_len <= kShortText) return find_first_last(text, text_len, pattern, pattern_len);
#endif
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
            if (std::memcmp(candidate, pattern, pattern_len) == 0) return candidate;
            start = candidate + 1;
            if (++failures > kCandidateAllowance + static_cast<std::size_t>(start - text) / 16) {
                return static_cast<const char*>(
                    memmem(start, text_len - static_cast<std::size_t>(start - text), pattern, pattern_len));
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
    }
    return nullptr;
}

std::size_t find_end(std::string_view text, std::string_view pattern, bool fold) {
    const char* hit = find_sub(text.data(), text.size(), pattern.data(), pattern.size(), fold);
    if (!hit) return 0;
    return static_cast<std::size_t>(hit - text.data()) + pattern.size();
}

std::int16_t read_number16(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Accumulating modulo 2^16 keeps exactly the low 16 bits of the number.
    std::uint16_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = static_cast<std::uint16_t>(v * 10u + static_cast<unsigned>(s[i] - '0'));
        ++i;
    }
    if (negative) v = static_cast<std::uint16_t>(0u - v);
    return static_cast<std::int16_t>(v);
}

}  // namespace vx
