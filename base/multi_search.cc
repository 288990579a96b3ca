// The multi-string search: an automaton over byte classes (Aho and
// Corasick's, every transition made in advance) for any set of strings,
// and for a few strings a vector filter on a fingerprint of each that
// hands its candidates to a check and falls back to the automaton when
// they keep failing.
#include "base/multi_search.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "base/bytes.h"
#include "base/search.h"

namespace vx {

namespace {

// The automaton of a set has a state for each prefix of its strings and
// an entry for each state and byte class; beyond this many entries (4 Mi,
// taking 16 MiB) the set is not searched in one pass.
constexpr std::size_t kMostEntries = std::size_t{1} << 22;

constexpr std::uint32_t kNoState = 0xffffffffu;

// The classes a set's bytes need: one for the bytes of no string, one for
// each other byte (a letter in either case, with fold, is one byte).
std::size_t classes_needed(std::span<const std::string_view> strings, bool fold) {
    bool seen[256] = {};
    std::size_t classes = 1;
    for (std::string_view s : strings) {
        for (char c : s) {
            const unsigned char b = static_cast<unsigned char>(fold ? fold_upper(c) : c);
            if (!seen[b]) {
                seen[b] = true;
                ++classes;
            }
        }
    }
    return classes;
}

// Eight bytes from p as one number, the first byte lowest: the order in
// which they lie on the x86 processors the filter runs on.
std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// a-z to A-Z in each of eight bytes at once: a byte below 0x80 that is at
// least 'a' and at most 'z' loses 0x20. No sum carries into the next byte.
std::uint64_t fold_upper64(std::uint64_t v) {
    constexpr std::uint64_t kEach = 0x0101010101010101u;
    const std::uint64_t low7 = v & (0x7f * kEach);
    const std::uint64_t at_least_a = low7 + (0x80 - 'a') * kEach;
    const std::uint64_t above_z = low7 + (0x80 - 'z' - 1) * kEach;
    const std::uint64_t lower = at_least_a & ~above_z & ~v & (0x80 * kEach);
    return v - (lower >> 2);
}

bool same_bytes(const char* text, const char* string, std::size_t n, bool fold) {
    if (!fold) return std::memcmp(text, string, n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (fold_upper(text[i]) != string[i]) return false;
    }
    return true;
}

// After this many failed candidates, plus one per 16 bytes searched, the
// filter leaves the rest of a text to the automaton, whose time is linear
// in every case. A candidate counts once more for each 16 bytes of its
// string, which the check may compare.
constexpr std::size_t kCandidateAllowance = 64;

}  // namespace

bool MultiSearch::accepts(std::span<const std::string_view> strings, bool fold) {
    if (strings.empty()) return false;
    std::size_t total = 0;
    for (std::string_view s : strings) {
        if (s.empty()) return false;
        total += s.size();
        if (total >= kMostEntries) return false;
    }
    return (total + 1) * classes_needed(strings, fold) <= kMostEntries;
}

MultiSearch::MultiSearch(std::span<const std::string_view> strings, bool fold, Method method, Letters letters)
    : fold_(fold) {
    starts_.reserve(strings.size() + 1);
    for (std::string_view s : strings) {
        starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        bytes_.append(s.data(), s.size());
    }
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    if (fold) case_fold(bytes_, true);
    build_automaton();
    if (method != Method::automaton && strings.size() <= FingerprintFilter::kMostStrings && filter_available()) {
        build_filter(letters);
    }
}

void MultiSearch::build_automaton() {
    // The byte classes; with fold a lower-case letter takes its capital's.
    for (char c : bytes_) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (class_of_[b] == 0) class_of_[b] = static_cast<std::uint16_t>(classes_++);
    }
    if (fold_) {
        for (unsigned c = 'a'; c <= 'z'; ++c) class_of_[c] = class_of_[c - 32];
    }

    // The trie of the strings, one row of classes per state; own_length
    // is the length of the string that ends at a state, 0 for none, and
    // own_string which string that is.
    const std::size_t classes = classes_;
    const std::size_t most_states = bytes_.size() + 1;
    std::vector<std::uint32_t> trie(most_states * classes, kNoState);
    std::vector<std::uint32_t> own_length(most_states, 0), own_string(most_states, 0);
    std::uint32_t states = 1;
    for (std::size_t k = 0; k + 1 < starts_.size(); ++k) {
        std::uint32_t s = 0;
        for (std::uint32_t i = starts_[k]; i < starts_[k + 1]; ++i) {
            std::uint32_t& to = trie[s * classes + class_of_[static_cast<unsigned char>(bytes_[i])]];
            if (to == kNoState) to = states++;
            s = to;
        }
        own_string[s] = static_cast<std::uint32_t>(k);
        own_length[s] = starts_[k + 1] - starts_[k];
    }

    // Breadth first, each state's missing transitions are those of its
    // longest proper suffix that is a state (its fall-back), whose row is
    // complete by then; a state ends an occurrence when it or a fall-back
    // of it ends a string.
    std::vector<std::uint32_t> order{0}, fall_back(states, 0), match_length(states, 0), match_string(states, 0);
    order.reserve(states);
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::uint32_t u = order[at];
        std::uint32_t* row = &trie[u * classes];
        const std::uint32_t* back = &trie[fall_back[u] * classes];
        for (std::size_t c = 0; c < classes; ++c) {
            if (row[c] == kNoState) {
                row[c] = u == 0 ? 0 : back[c];
                continue;
            }
            const std::uint32_t v = row[c];
            fall_back[v] = u == 0 ? 0 : back[c];
            match_length[v] = own_length[v] != 0 ? own_length[v] : match_length[fall_back[v]];
            match_string[v] = own_length[v] != 0 ? own_string[v] : match_string[fall_back[v]];
            order.push_back(v);
        }
    }

    // The states renumbered: those that end no occurrence first, so that
    // one comparison tells a match; each entry is premultiplied by the
    // number of classes.
    std::vector<std::uint32_t> number(states);
    std::uint32_t plain = 0;
    for (std::uint32_t u : order) {
        if (match_length[u] == 0) number[u] = plain++;
    }
    std::uint32_t matching = plain;
    for (std::uint32_t u : order) {
        if (match_length[u] != 0) number[u] = matching++;
    }
    match_from_ = static_cast<std::uint32_t>(plain * classes);
    next_.resize(std::size_t{states} * classes);
    match_length_.resize(states);
    match_string_.resize(states);
    for (std::uint32_t u = 0; u < states; ++u) {
        const std::size_t row = std::size_t{number[u]} * classes;
        for (std::size_t c = 0; c < classes; ++c) {
            next_[row + c] = static_cast<std::uint32_t>(number[trie[u * classes + c]] * classes);
        }
        match_length_[number[u]] = match_length[u];
        match_string_[number[u]] = match_string[u];
    }
}

// Each string's fingerprint is the stretch of up to three bytes within it
// whose bytes are rarest in ordinary text (of UTF-8 letters, a byte that
// begins a sequence of two or more as common as a blank).
void MultiSearch::build_filter(Letters letters) {
    FingerprintFilter& f = filter_;
    const std::size_t n = starts_.size() - 1;
    auto length_of = [this](std::size_t k) { return std::size_t{starts_[k + 1] - starts_[k]}; };
    std::size_t longest = 0;
    for (std::size_t k = 0; k < n; ++k) longest = std::max(longest, length_of(k));
    f.width = static_cast<int>(std::min<std::size_t>(3, longest));
    auto rank_at = [this, letters](std::size_t i) {
        const char c = bytes_[i];
        if (letters == Letters::utf8 && static_cast<unsigned char>(c) >= 0xc0) return byte_rank(' ');
        return byte_rank(fold_ ? fold_lower(c) : c);
    };
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t width = std::min<std::size_t>(static_cast<std::size_t>(f.width), length_of(k));
        std::size_t best = 0, best_cost = ~std::size_t{0};
        for (std::size_t o = 0; o + width <= length_of(k); ++o) {
            std::size_t cost = 0;
            for (std::size_t j = 0; j < width; ++j) cost += rank_at(starts_[k] + o + j);
            if (cost < best_cost) {
                best_cost = cost;
                best = o;
            }
        }
        f.offset[k] = static_cast<std::uint32_t>(best);
        char head[8] = {};
        const std::size_t head_length = std::min<std::size_t>(8, length_of(k));
        std::memcpy(head, bytes_.data() + starts_[k], head_length);
        f.head[k] = load64(head);
        f.head_mask[k] = head_length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * head_length)) - 1;
    }
    // Up to eight strings have a group each; more share them, those of
    // like fingerprints together, so that their tables stay close to the
    // bytes of each.
    std::uint8_t group[FingerprintFilter::kMostStrings];
    std::uint8_t by_fingerprint[FingerprintFilter::kMostStrings];
    std::iota(by_fingerprint, by_fingerprint + n, std::uint8_t{0});
    auto fingerprint = [&](std::size_t k) {
        const std::size_t width = std::min<std::size_t>(static_cast<std::size_t>(f.width), length_of(k));
        return std::string_view(bytes_.data() + starts_[k] + f.offset[k], width);
    };
    std::sort(by_fingerprint, by_fingerprint + n, [&](std::uint8_t a, std::uint8_t b) {
        return fingerprint(a) < fingerprint(b);
    });
    for (std::size_t i = 0; i < n; ++i) group[by_fingerprint[i]] = static_cast<std::uint8_t>(n <= 8 ? i : i * 8 / n);
    std::memset(f.lo, 0, sizeof f.lo);
    std::memset(f.hi, 0, sizeof f.hi);
    std::memset(f.member_count, 0, sizeof f.member_count);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << group[k]);
        const std::string_view print = fingerprint(k);
        for (std::size_t j = 0; j < static_cast<std::size_t>(f.width); ++j) {
            if (j >= print.size()) {
                // A string shorter than the fingerprints allows any byte there.
                for (int h = 0; h < 16; ++h) {
                    f.lo[j][h] |= bit;
                    f.hi[j][h] |= bit;
                }
                continue;
            }
            const unsigned char b = static_cast<unsigned char>(print[j]);
            f.lo[j][b & 15] |= bit;
            f.hi[j][b >> 4] |= bit;
            if (fold_ && is_letter(static_cast<char>(b))) f.hi[j][static_cast<unsigned char>(fold_lower(static_cast<char>(b))) >> 4] |= bit;
        }
        f.members[group[k]][f.member_count[group[k]]++] = static_cast<std::uint8_t>(k);
    }
    for (std::size_t j = 0; j < 3; ++j) {
        for (unsigned c = 0; c < 256; ++c) {
            f.by_byte[j][c] = j < static_cast<std::size_t>(f.width) ? static_cast<std::uint8_t>(f.lo[j][c & 15] & f.hi[j][c >> 4]) : 0xff;
        }
        std::memcpy(f.lo[j] + 16, f.lo[j], 16);
        std::memcpy(f.hi[j] + 16, f.hi[j], 16);
    }
    filtered_ = true;
}

const char* MultiSearch::find(const char* text, std::size_t text_len, std::size_t& string) const {
    return filtered_ ? find_by_filter(text, text_len, string) : find_by_automaton(text, text_len, string);
}

// One step per byte; the first state that ends an occurrence gives it,
// the one that ends first.
const char* MultiSearch::find_by_automaton(const char* text, std::size_t text_len, std::size_t& string) const {
    const std::uint32_t* const next = next_.data();
    const std::uint32_t match_from = match_from_;
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < text_len; ++i) {
        s = next[s + class_of_[static_cast<unsigned char>(text[i])]];
        if (s >= match_from) {
            string = match_string_[s / classes_];
            return text + i + 1 - match_length_[s / classes_];
        }
    }
    return nullptr;
}

namespace {

// The check of the filter's candidates: a candidate is a start of a
// fingerprint and the groups whose strings may have theirs there.
class Candidates {
public:
    Candidates(const FingerprintFilter& filter, const char* strings, const std::uint32_t* starts, bool fold,
               const char* text, std::size_t text_len)
        : f_(filter), strings_(strings), starts_(starts), fold_(fold), text_(text), text_len_(text_len) {}

    // The occurrence of a string of the groups whose fingerprint starts
    // at at (the string then in found()), or nullptr. Once the failures so far are too many for the
    // bytes searched, the search is given up (given_up()), for the
    // automaton to do instead.
    const char* check(std::size_t at, unsigned groups) {
        while (groups != 0) {
            const unsigned g = static_cast<unsigned>(__builtin_ctz(groups));
            groups &= groups - 1;
            for (unsigned m = 0; m < f_.member_count[g]; ++m) {
                const unsigned k = f_.members[g][m];
                const std::size_t offset = f_.offset[k];
                const std::size_t length = starts_[k + 1] - starts_[k];
                if (at < offset || length > text_len_ - (at - offset)) continue;
                const char* start = text_ + (at - offset);
                if (start + 8 <= text_ + text_len_) {
                    const std::uint64_t bytes = load64(start);
                    if (((fold_ ? fold_upper64(bytes) : bytes) ^ f_.head[k]) & f_.head_mask[k]) {
                        ++failures_;
                        continue;
                    }
                    if (length <= 8) {
                        found_ = k;
                        return start;
                    }
                }
                if (same_bytes(start, strings_ + starts_[k], length, fold_)) {
                    found_ = k;
                    return start;
                }
                failures_ += 1 + length / 16;
            }
        }
        if (failures_ > kCandidateAllowance + at / 16) given_up_ = true;
        return nullptr;
    }
    bool given_up() const { return given_up_; }
    std::size_t found() const { return found_; }

    // The starts from at to the end, by whole bytes: a fingerprint byte
    // past the end allows any string (the check then sees whether the
    // string fits).
    const char* check_rest(std::size_t at) {
        for (; at < text_len_; ++at) {
            unsigned groups = 0xff;
            for (std::size_t j = 0; j < static_cast<std::size_t>(f_.width) && at + j < text_len_; ++j) {
                groups &= f_.by_byte[j][static_cast<unsigned char>(text_[at + j])];
            }
            if (groups == 0) continue;
            if (const char* hit = check(at, groups)) return hit;
            if (given_up_) return nullptr;
        }
        return nullptr;
    }

private:
    const FingerprintFilter& f_;
    const char* strings_;
    const std::uint32_t* starts_;
    bool fold_;
    const char* text_;
    std::size_t text_len_;
    std::size_t failures_ = 0;
    std::size_t found_ = 0;
    bool given_up_ = false;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VX_FINGERPRINT_FILTER 1

// Thirty-two bytes in a vector register (the vector extension of GCC and
// Clang), in the functions built for AVX2 alone.
using Bytes32 = char __attribute__((vector_size(32)));
using Lanes32 = unsigned long long __attribute__((vector_size(32)));

[[gnu::target("avx2"), gnu::always_inline]] inline Bytes32 load32(const void* p) {
    Bytes32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The groups that allow the 32 bytes at p as a fingerprint byte whose
// tables are lo and hi: the two halves of each byte look them up, and
// both must allow a group.
[[gnu::target("avx2"), gnu::always_inline]] inline Bytes32 groups_at(const char* p, Bytes32 lo, Bytes32 hi,
                                                                     Bytes32 low_half) {
    const Bytes32 c = load32(p);
    const Bytes32 high = reinterpret_cast<Bytes32>(reinterpret_cast<Lanes32>(c) >> 4) & low_half;
    return __builtin_ia32_pshufb256(lo, c & low_half) & __builtin_ia32_pshufb256(hi, high);
}

// The groups of the 32 starts from p: each of the Width bytes from a start
// must allow a group.
template <int Width>
[[gnu::target("avx2"), gnu::always_inline]] inline Bytes32 step_groups(const char* p, const Bytes32* lo,
                                                                       const Bytes32* hi, Bytes32 low_half) {
    Bytes32 groups = groups_at(p, lo[0], hi[0], low_half);
    if constexpr (Width > 1) groups &= groups_at(p + 1, lo[1], hi[1], low_half);
    if constexpr (Width > 2) groups &= groups_at(p + 2, lo[2], hi[2], low_half);
    return groups;
}

[[gnu::target("avx2"), gnu::always_inline]] inline unsigned candidate_bits(Bytes32 groups) {
    const Bytes32 none = {};
    return ~static_cast<unsigned>(__builtin_ia32_pmovmskb256(reinterpret_cast<Bytes32>(groups == none)));
}

// From the step at i on, 32 starts a step and two steps at a time while
// they last, up to the steps that begin before stop: the first step with
// a candidate (its starts' groups go to each, one bit per candidate to
// bits), or the first step not searched, at or past stop. Without calls
// in it, the loop keeps the tables in registers.
template <int Width>
[[gnu::target("avx2"), gnu::noinline]] std::size_t next_candidates(const FingerprintFilter& f, const char* text,
                                                                   std::size_t i, std::size_t stop,
                                                                   unsigned char* each, unsigned& bits) {
    const Bytes32 lo[3] = {load32(f.lo[0]), load32(f.lo[1]), load32(f.lo[2])};
    const Bytes32 hi[3] = {load32(f.hi[0]), load32(f.hi[1]), load32(f.hi[2])};
    Bytes32 low_half;
    for (int k = 0; k < 32; ++k) low_half[k] = 15;
    for (; i + 32 < stop; i += 64) {
        const Bytes32 first = step_groups<Width>(text + i, lo, hi, low_half);
        const Bytes32 second = step_groups<Width>(text + i + 32, lo, hi, low_half);
        if (candidate_bits(first | second) == 0) continue;
        const unsigned first_bits = candidate_bits(first);
        const Bytes32 found = first_bits != 0 ? first : second;
        std::memcpy(each, &found, 32);
        bits = first_bits != 0 ? first_bits : candidate_bits(second);
        return first_bits != 0 ? i : i + 32;
    }
    for (; i < stop; i += 32) {
        const Bytes32 groups = step_groups<Width>(text + i, lo, hi, low_half);
        bits = candidate_bits(groups);
        if (bits == 0) continue;
        std::memcpy(each, &groups, 32);
        return i;
    }
    return i;
}

// The starts of the steps of 32 that fit in the text, each candidate
// checked in order; at is then the first start not searched.
template <int Width>
const char* filter_scan(const FingerprintFilter& f, Candidates& candidates, const char* text, std::size_t text_len,
                        std::size_t& at) {
    const std::size_t needed = 32 + (Width - 1);  // the bytes a step reads
    const std::size_t stop = text_len >= needed ? text_len - needed + 1 : 0;
    std::size_t i = 0;
    alignas(32) unsigned char each[32];
    unsigned bits = 0;
    while ((i = next_candidates<Width>(f, text, i, stop, each, bits)) < stop) {
        while (bits != 0) {
            const std::size_t k = static_cast<std::size_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            if (const char* hit = candidates.check(i + k, each[k])) return hit;
            if (candidates.given_up()) return nullptr;
        }
        i += 32;
    }
    at = i;
    return nullptr;
}
#endif

}  // namespace

bool MultiSearch::filter_available() {
#if defined(VX_FINGERPRINT_FILTER)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const char* MultiSearch::find_by_filter(const char* text, std::size_t text_len, std::size_t& string) const {
#if defined(VX_FINGERPRINT_FILTER)
    Candidates candidates(filter_, bytes_.data(), starts_.data(), fold_, text, text_len);
    std::size_t at = 0;  // the starts before it are checked
    const char* hit = nullptr;
    switch (filter_.width) {
        case 1: hit = filter_scan<1>(filter_, candidates, text, text_len, at); break;
        case 2: hit = filter_scan<2>(filter_, candidates, text, text_len, at); break;
        default: hit = filter_scan<3>(filter_, candidates, text, text_len, at); break;
    }
    if (!hit && !candidates.given_up()) hit = candidates.check_rest(at);
    if (!candidates.given_up()) {
        string = candidates.found();
        return hit;
    }
    // The candidates kept failing: the automaton searches the text again,
    // in time linear in its length.
    return find_by_automaton(text, text_len, string);
#else
    return find_by_automaton(text, text_len, string);
#endif
}

}  // namespace vx
