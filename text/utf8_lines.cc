// The per-line operations that count letters, in their UTF-8 forms. Each
// first looks for a byte of 0x80 or above where it matters and, finding
// none, hands the line to the byte operation.
#include "text/utf8_lines.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "base/bytes.h"
#include "base/utf8.h"
#include "base/utf8_vectors.h"
#include "options/range_list.h"
#include "text/positions.h"
#include "text/transforms.h"

namespace vx {

std::size_t letter_gaps_reach(const List& gaps) {
    std::size_t highest = 0;
    for (const ListNode& gap : gaps) {
        highest = std::max(highest, static_cast<std::size_t>(std::max<int>(range_first(gap), 0)));
        if (range_last(gap) >= 0) highest = std::max(highest, static_cast<std::size_t>(range_last(gap)) + 1);
    }
    return highest;
}

std::size_t remove_letter_gaps(Text& line, const List& gaps, std::size_t reach, TextScratch& scratch) {
    const std::size_t n = reach < line.size() ? reach : line.size();
    if (ascii_within(line.data(), n, line.size())) return remove_gaps(line, gaps, scratch);
    return remove_letter_gaps_counted(line, gaps, reach, scratch);
}

// Only the positions the gaps name are looked up: the letters up to the
// highest of them are counted, and when those are ASCII bytes the
// positions are byte positions.
std::size_t remove_letter_gaps_counted(Text& line, const List& gaps, std::size_t reach, TextScratch& scratch) {
    if (line.empty() || gaps.empty()) return 0;
    const std::size_t count = text_end(line);
    const std::size_t highest = std::min(reach, count);
    std::vector<std::size_t>& starts = scratch.letter_starts;
    starts.clear();
    const char* const begin = line.data();
    const char* const end = begin + count;
    for (const char* p = begin; p < end && starts.size() <= highest; p += letter_length(p, end)) {
        starts.push_back(static_cast<std::size_t>(p - begin));
    }
    return remove_gaps_at_letters(line, gaps, scratch, starts);
}

namespace {

// Writes the letter of length bytes at in + i to its place in the
// reversed copy of a text of body bytes: it ends where the letter before it
// in the text begins. Where there is room, as the four bytes that end it,
// the bytes before it being written again by the letters after it.
inline void place_reversed(const char* in, char* out, std::size_t body, std::size_t i, std::size_t length) {
    if (i + length >= 4 && body - i >= 4) {
        char four[4];
        std::memcpy(four, in + i + length - 4, 4);
        std::memcpy(out + body - i - 4, four, 4);
        return;
    }
    for (std::size_t k = 0; k < length; ++k) out[body - i - length + k] = in[i + k];
}

// The letters one at a time from i to until (or the end).
std::size_t reverse_each_letter(const char* in, char* out, std::size_t body, std::size_t i, std::size_t until) {
    while (i < body && i < until) {
        const std::size_t length = letter_length(in + i, in + body);
        place_reversed(in, out, body, i, length);
        i += length;
    }
    return i;
}

#if defined(VX_UTF8_VECTORS)
// The sixteen bytes in reverse order: the four double words reversed, the
// two words of each swapped, then the two bytes of each (word shuffles and
// shifts, where SSE2 has no byte shuffle).
inline Lanes16 reverse16(Lanes16 v) {
    using Dwords4 = int __attribute__((vector_size(16)));
    using Words8 = short __attribute__((vector_size(16)));
    using Unsigned8 = unsigned short __attribute__((vector_size(16)));
    const Dwords4 d = __builtin_ia32_pshufd(reinterpret_cast<Dwords4>(v), 0x1B);
    const Words8 w = __builtin_ia32_pshufhw(__builtin_ia32_pshuflw(reinterpret_cast<Words8>(d), 0xB1), 0xB1);
    const Unsigned8 u = reinterpret_cast<Unsigned8>(w);
    return reinterpret_cast<Lanes16>(static_cast<Unsigned8>((u << 8) | (u >> 8)));
}

// The room around the text in the working copy: blanks before it and after
// it, so that every run reads whole vectors (of 64 bytes, three beyond).
constexpr std::size_t kBeforeText = 16, kAfterText = 80;
#endif

#if defined(VX_UTF8_WIDE)
// The lanes whose byte is from `from` to `to`, a bit each.
VX_WIDE_TARGET inline std::uint64_t in_range64(Lanes64 v, unsigned char from, unsigned char to) {
    return below64(v - splat64(from), static_cast<unsigned char>(to - from + 1));
}

VX_WIDE_TARGET inline std::uint64_t continuations64(Lanes64 v) { return in_range64(v, 0x80, 0xBF); }

// Whether a lead x and the byte y after it begin a letter of two, three or
// four bytes (the bounded second bytes of E0, ED, F0 and F4).
VX_WIDE_TARGET inline std::uint64_t head2(Lanes64 x, Lanes64 y) {
    return in_range64(x, 0xC2, 0xDF) & continuations64(y);
}

VX_WIDE_TARGET inline std::uint64_t head3(Lanes64 x, Lanes64 y) {
    return ((in_range64(x, 0xE1, 0xEC) | in_range64(x, 0xEE, 0xEF)) & continuations64(y)) |
           (equal64(x, 0xE0) & in_range64(y, 0xA0, 0xBF)) | (equal64(x, 0xED) & in_range64(y, 0x80, 0x9F));
}

VX_WIDE_TARGET inline std::uint64_t head4(Lanes64 x, Lanes64 y) {
    return (in_range64(x, 0xF1, 0xF3) & continuations64(y)) | (equal64(x, 0xF0) & in_range64(y, 0x90, 0xBF)) |
           (equal64(x, 0xF4) & in_range64(y, 0x80, 0x8F));
}

// The reversal sixty-four bytes at a time, of every letter: the byte that
// goes to each place of the reversed text is known from the three bytes on
// either side of the byte at its mirror place, so that the runs need no
// care where they begin or end. The last byte of a letter of n bytes takes
// the place of its first, the one before it that of its second, and so on;
// a byte of its own or the middle one of three stays.
VX_WIDE_TARGET void reverse_letters_wide(const char* in, char* out, std::size_t body) {
    Lanes64 mirror;
    for (int k = 0; k < 64; ++k) mirror[k] = static_cast<unsigned char>(63 - k);
    for (std::size_t i = 0; i < body; i += 64) {
        const char* at = in + i;
        const Lanes64 b3 = load64(at - 3), b2 = load64(at - 2), b1 = load64(at - 1), v = load64(at);
        const Lanes64 a1 = load64(at + 1), a2 = load64(at + 2), a3 = load64(at + 3);
        const std::uint64_t cb1 = continuations64(b1), cv = continuations64(v);
        const std::uint64_t ca1 = continuations64(a1), ca2 = continuations64(a2);
        const std::uint64_t first2 = head2(v, a1), second2 = head2(b1, v);
        const std::uint64_t first3 = head3(v, a1) & ca2, third3 = head3(b2, b1) & cv;
        const std::uint64_t first4 = head4(v, a1) & ca2 & continuations64(a3);
        const std::uint64_t second4 = head4(b1, v) & ca1 & ca2, third4 = head4(b2, b1) & cv & ca1;
        const std::uint64_t fourth4 = head4(b3, b2) & cb1 & cv;
        const Lanes64 by4 = choose64(first4, a3, choose64(fourth4, b3, v));
        const Lanes64 by3 = choose64(first3, a2, choose64(third3, b2, by4));
        const Lanes64 fixed = choose64(first2 | second4, a1, choose64(second2 | third4, b1, by3));
        const Lanes64 reversed = permute64(fixed, mirror);
        if (body - i >= 64) {
            store64(out + body - 64 - i, reversed);
        } else {
            // Past the text's end the run holds blanks, which would land
            // before the line.
            char lanes[64];
            store64(lanes, reversed);
            std::memcpy(out, lanes + 64 - (body - i), body - i);
        }
    }
}
#endif

}  // namespace

// The letters are written from the end of the reversed copy backwards, each
// with its bytes in their order: sixteen bytes at a time where they hold
// ASCII, letters of two bytes, letters of three led by E1 to EC, EE or EF
// and bytes of their own (reversed as one, each letter's bytes then put
// back in their order), one letter at a time elsewhere; sixty-four bytes
// at a time, of any letters, where the processor has the vectors. The runs
// read a copy of the text between blanks, whose letters end with the text,
// so that no run at either end of the text takes another way, and write to
// the line itself: the last run, which begins the line, by way of a
// vector's room.
void reverse_letters(Text& line, std::string& scratch, [[maybe_unused]] bool wide) {
    const std::size_t n = line.size();
    const std::size_t body = (n > 0 && line[n - 1] == '\n') ? n - 1 : n;
#if defined(VX_UTF8_VECTORS)
    if (body == 0) return;
    const std::size_t room = kBeforeText + body + kAfterText;
    if (scratch.size() < room) scratch.resize(room);
    char* const in = scratch.data() + kBeforeText;
    char* const out = line.data();
    std::memset(in - kBeforeText, ' ', kBeforeText);
    std::memcpy(in, line.data(), body);
    std::memset(in + body, ' ', kAfterText);
#if defined(VX_UTF8_WIDE)
    if (wide && wide_vectors_supported()) {
        reverse_letters_wide(in, out, body);
        return;
    }
#endif
    std::size_t i = 0;
    while (i < body) {
        const char* at = in + i;
        const Lanes16 before2 = load16(at - 2), before = load16(at - 1), v = load16(at);
        const Lanes16 after = load16(at + 1), after2 = load16(at + 2);
        // Leads whose letters take the careful way: E0 and ED (their
        // second bytes are bounded), F0 to F4 (four bytes).
        if (lane_bits((v == 0xE0) | (v == 0xED) | in_range(v, 0xF0, 0xF4)) != 0) {
            i = reverse_each_letter(in, out, body, i, i + 16);
            continue;
        }
        auto lead3 = [](Lanes16 b) { return in_range(b, 0xE1, 0xEC) | in_range(b, 0xEE, 0xEF); };
        const Mask16 first2 = in_range(v, 0xC2, 0xDF) & continuations(after);
        const Mask16 second2 = in_range(before, 0xC2, 0xDF) & continuations(v);
        const Mask16 first3 = lead3(v) & continuations(after) & continuations(after2);
        const Mask16 third3 = lead3(before2) & continuations(before) & continuations(v);
        const Lanes16 fixed =
            choose(first2, after, choose(second2, before, choose(first3, after2, choose(third3, before2, v))));
        if (body - i < 16) {
            // Past the text's end the run holds blanks, which would land
            // before the line.
            char lanes[16];
            store16(lanes, reverse16(fixed));
            std::memcpy(out, lanes + 16 - (body - i), body - i);
            break;
        }
        store16(out + body - 16 - i, reverse16(fixed));
        if (body - i == 16) break;
        // A letter that runs past the run: its other bytes too.
        std::size_t start = 0, length = 0;
        if (first2[15] != 0) start = i + 15, length = 2;
        else if (first3[15] != 0) start = i + 15, length = 3;
        else if (first3[14] != 0) start = i + 14, length = 3;
        if (length != 0) place_reversed(in, out, body, start, length);
        i = length != 0 ? start + length : i + 16;
    }
#else
    const char* const in = line.data();
    if (ascii_prefix(in, body) == body) {
        reverse_line(line);
        return;
    }
    scratch.resize(body);
    reverse_each_letter(in, scratch.data(), body, 0, body);
    std::memcpy(line.data(), scratch.data(), body);
#endif
}

namespace {

// What a byte is to the case change: the lead byte of a letter of two
// bytes that may have a case, of a longer one that may, of one that has
// none (passed over with its continuation bytes), or no lead byte at all.
// The letters with a case lead with C2 to D6 (U+0080 to U+05BF), E1, E2,
// EA, EF and F0 (a unit test checks every code point).
enum LeadKind : unsigned char { not_a_lead, cased_two, cased_longer, caseless };

constexpr LeadKind lead_kind(unsigned c) {
    if (c < 0xC2 || c > 0xF4) return not_a_lead;
    if (c <= 0xD6) return cased_two;
    if (c == 0xE1 || c == 0xE2 || c == 0xEA || c == 0xEF || c == 0xF0) return cased_longer;
    return caseless;
}

struct LeadTable {
    LeadKind kind[256];
    constexpr LeadTable() : kind() {
        for (unsigned c = 0; c < 256; ++c) kind[c] = lead_kind(c);
    }
};
constexpr LeadTable kLeads;

// How many bytes a sequence that starts with c has when it is valid.
std::size_t sequence_length(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

std::size_t encoded_length(char32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

}  // namespace

namespace {

// Only the pairs whose first byte leads a letter with a case (C2 to D6)
// are looked up, and only they are filled.
struct PairCases {
    std::uint16_t bytes[65536];
    PairCases(bool upper, std::uint16_t other_length) {
        for (unsigned first = 0xC2; first <= 0xD6; ++first) {
            for (unsigned second = 0; second < 256; ++second) {
                const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
                std::uint16_t index = 0;
                std::memcpy(&index, pair, 2);
                bytes[index] = index;
            }
        }
        for (char32_t code = 0x80; code < 0x800; ++code) {
            const char32_t m = upper ? upper_of(code) : lower_of(code);
            char pair[4];
            encode_letter(code, pair);
            std::uint16_t index = 0;
            std::memcpy(&index, pair, 2);
            if (encode_letter(m, pair) == 2) std::memcpy(&bytes[index], pair, 2);
            else bytes[index] = other_length;
        }
    }
};

}  // namespace

#if defined(VX_UTF8_WIDE)
// The letters of two bytes whose lead is one of the pairs from kFirsts
// (C2 and C3: Latin-1; C4 and C5: Latin Extended-A; CE and CF: Greek; D0
// and D1: Cyrillic) as tables of 128 for the byte permutation, by the
// lead's lowest bit and the low six bits of the second byte: in the low
// six bits the second byte the letter becomes, in the high two how its
// lead changes (kSameLead, kNextLead, kLeadBefore), or kOtherLead where
// it becomes some other lead (µ, ÿ, Ÿ) or its case is of another length.
struct PairPermutations {
    static constexpr unsigned char kFirsts[] = {0xC2, 0xC4, 0xCE, 0xD0};
    static constexpr std::size_t kCount = std::size(kFirsts);
    static constexpr unsigned char kSameLead = 0x00, kNextLead = 0x40, kLeadBefore = 0x80, kOtherLead = 0xC0;
    Lanes64 change_of[kCount][2];

    PairPermutations(const std::uint16_t* pairs, std::uint16_t other_length) {
        for (std::size_t n = 0; n < kCount; ++n) {
            unsigned char changes[128];
            for (unsigned low = 0; low < 128; ++low) {
                const unsigned char lead = static_cast<unsigned char>(kFirsts[n] + (low >> 6));
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(0x80 | (low & 0x3F))};
                std::uint16_t index = 0;
                std::memcpy(&index, pair, 2);
                unsigned char changed[2] = {0, 0};
                if (pairs[index] != other_length) std::memcpy(changed, &pairs[index], 2);
                const unsigned char how = changed[0] == lead       ? kSameLead
                                          : changed[0] == lead + 1 ? kNextLead
                                          : changed[0] == lead - 1 ? kLeadBefore
                                                                   : kOtherLead;
                changes[low] = static_cast<unsigned char>(how | (changed[1] & 0x3F));
            }
            std::memcpy(&change_of[n][0], changes, 64);
            std::memcpy(&change_of[n][1], changes + 64, 64);
        }
    }
};
#endif

CaseMapper::CaseMapper(bool upper, bool wide) : upper_(upper) {
    static const PairCases up(true, kOtherLength), down(false, kOtherLength);
    pairs_ = upper ? up.bytes : down.bytes;
#if defined(VX_UTF8_WIDE)
    if (wide && wide_vectors_supported()) {
        static const PairPermutations permuted_up(up.bytes, kOtherLength), permuted_down(down.bytes, kOtherLength);
        permutations_ = upper ? &permuted_up : &permuted_down;
    }
#endif
}

namespace {

// The letters of three bytes that may have a case lead with E1, E2, EA or
// EF; for each, by the low twelve bits of its code, the code of its case:
// the code itself when it has none, 0 when its case is of another length.
// Made once for the process, at the first use, for each direction: a
// static object of longer_cases, whose first use by several threads at
// once waits for one of them to make it.
constexpr unsigned kLongerLeads = 4;

int longer_slot(unsigned lead) {
    switch (lead) {
        case 0xE1: return 0;
        case 0xE2: return 1;
        case 0xEA: return 2;
        case 0xEF: return 3;
        default: return -1;
    }
}

struct LongerCases {
    std::uint16_t code[kLongerLeads * 4096];
    explicit LongerCases(bool upper) {
        static constexpr unsigned kCasedLeads[kLongerLeads] = {0xE1, 0xE2, 0xEA, 0xEF};
        for (unsigned slot = 0; slot < kLongerLeads; ++slot) {
            for (unsigned low = 0; low < 4096; ++low) {
                const char32_t c = char32_t{kCasedLeads[slot] & 0x0F} << 12 | low;
                const char32_t m = upper ? upper_of(c) : lower_of(c);
                code[slot * 4096 + low] = m >= 0x800 && m < 0x10000 ? static_cast<std::uint16_t>(m) : 0;
            }
        }
    }
};

const LongerCases& longer_cases(bool upper) {
    static const LongerCases up(true), down(false);
    return upper ? up : down;
}

}  // namespace

// The letter of two bytes (lead C2 to DF) at p, whose second byte is before
// the end; false when its case is of another length.
inline bool CaseMapper::change_pair(char* p) const {
    std::uint16_t pair = 0;
    std::memcpy(&pair, p, 2);
    const std::uint16_t m = pairs_[pair];
    if (m == kOtherLength) return false;
    std::memcpy(p, &m, 2);
    return true;
}

// A letter of three or four bytes that may have a case, at least four
// bytes before the end; next is where to go on. False when its case is of
// another length.
bool CaseMapper::change_longer(char* p, char* end, char*& next) const {
    char bytes[4];
    std::size_t length = 0;
    if (!longer_case(p, end, bytes, length)) return false;
    std::memcpy(p, bytes, length);
    next = p + length;
    return true;
}

// The bytes the letter at p becomes, to out (length bytes: as many as the
// letter has, or one for a byte that leads no letter); false when its case
// is of another length.
bool CaseMapper::longer_case(const char* p, const char* end, char* out, std::size_t& length) const {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    const int slot = longer_slot(u[0]);
    if (slot >= 0) {
        if ((u[1] & 0xC0) != 0x80 || (u[2] & 0xC0) != 0x80) {  // no letter: a byte of its own
            out[0] = p[0];
            length = 1;
            return true;
        }
        const unsigned low = (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
        const std::uint16_t m = longer_cases(upper_).code[static_cast<unsigned>(slot) * 4096 + low];
        if (m == 0) return false;
        out[0] = static_cast<char>(0xE0 | (m >> 12));
        out[1] = static_cast<char>(0x80 | ((m >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (m & 0x3F));
        length = 3;
        return true;
    }
    // Of the letters of four bytes only a few blocks have a case (Deseret,
    // Osage, Vithkuqi, Old Hungarian: F0 90; Warang Citi: F0 91;
    // Medefaidrin: F0 96; Adlam: F0 9E); the emoji (F0 9F) have none.
    if (u[0] == 0xF0 && u[1] != 0x90 && u[1] != 0x91 && u[1] != 0x96 && u[1] != 0x9E) {
        length = letter_length(p, end);
        std::memcpy(out, p, length);
        return true;
    }
    const Letter l = decode_letter(p, end);
    length = l.length;
    std::memcpy(out, p, length);
    if (!is_valid_code(l.code)) return true;
    const char32_t m = map(l.code);
    if (m == l.code) return true;
    if (encoded_length(m) != l.length) return false;
    encode_letter(m, out);
    return true;
}

#if defined(VX_UTF8_VECTORS)
namespace {

// For 64 bytes from p, a bit a byte: the leads of letters of two bytes that
// may have a case (C2 to D6), and those of longer ones (E1, E2, EA, EF, and
// F0 but for the emoji, F0 9F). p + 64 is before the end.
struct CasedLeads {
    std::uint64_t two = 0, longer = 0;
};

inline CasedLeads cased_leads(const char* p) {
    CasedLeads leads;
    for (int k = 0; k < 4; ++k) {
        const Lanes16 v = load16(p + 16 * k), next = load16(p + 16 * k + 1);
        const Mask16 two = in_range(v, 0xC2, 0xD6);
        const Mask16 longer = (v == 0xE1) | (v == 0xE2) | (v == 0xEA) | (v == 0xEF) | ((v == 0xF0) & (next != 0x9F));
        leads.two |= std::uint64_t{lane_bits(two)} << (16 * k);
        leads.longer |= std::uint64_t{lane_bits(longer)} << (16 * k);
    }
    return leads;
}

}  // namespace
#endif

#if defined(VX_UTF8_WIDE)
namespace {

// What a byte of C0 and above is to the case change, by its low six bits:
// the lead of a letter of two bytes that may have a case (kTwo) and the
// number of its pair of kFirsts from 1 (in kPair), of one of three bytes
// that may have one (kThree), or F0 (kFour).
constexpr unsigned char kTwo = 0x01, kPair = 0x0E, kThree = 0x10, kFour = 0x20;

constexpr unsigned char lead_class(unsigned c) {
    unsigned char k = 0;
    if (c >= 0xC2 && c <= 0xD6) k |= kTwo;
    for (std::size_t n = 0; n < PairPermutations::kCount; ++n) {
        if ((c & 0xFE) == PairPermutations::kFirsts[n]) k |= static_cast<unsigned char>((n + 1) << 1);
    }
    if (c == 0xE1 || c == 0xE2 || c == 0xEA || c == 0xEF) k |= kThree;
    if (c == 0xF0) k |= kFour;
    return k;
}

// Constant lanes: the index, in the 128 bytes of the last 64 and these 64,
// of the byte before each of these; the lead_class of each byte from C0 on;
// by the low six bits of the byte after F0, 1 for the blocks of letters of
// four bytes with a case (a byte after F0 that continues no letter may be
// taken for one of them, which only stops the change there).
struct WideLanes {
    char before[64], classes[64], cased_blocks[64];
    constexpr WideLanes() : before(), classes(), cased_blocks() {
        for (int k = 0; k < 64; ++k) {
            before[k] = static_cast<char>(63 + k);
            classes[k] = static_cast<char>(lead_class(0xC0u + static_cast<unsigned>(k)));
        }
        for (unsigned block : {0x90u, 0x91u, 0x96u, 0x9Eu}) cased_blocks[block & 0x3F] = 1;
    }
};
constexpr WideLanes kLanes;

// The letters from p on in their case, in place, 64 bytes at a time, for
// as long as every letter of two bytes that may have a case in each 64
// bytes has a lead of the permutation tables and a case with a lead next
// to its own, every letter of three bytes that may have one a case of its
// length, and none of four bytes may have one. Where it stopped: the first
// 64 bytes it left as they were, or fewer than 64 bytes before safe.
// A letter of two bytes has its change looked up at its lead, whose lane
// gives the second byte to the lane after it; a letter whose lead is the
// last of 64 bytes has its lead changed with them and its second byte
// with the next 64. Where those are left as they were, its second byte is
// changed alone and the change stops after it. The letters of three bytes
// are changed one by one by the cases of longer_codes (four tables of
// 4096, for the leads E1, E2, EA and EF). With ascii_first ('a' or 'A')
// the 26 ASCII letters from it change their case too, in every 64 bytes
// it passes.
VX_WIDE_TARGET char* change_pairs_wide(const PairPermutations& tables, const std::uint16_t* longer_codes, char* p,
                                       const char* safe, unsigned char ascii_first) {
    const Lanes64 before_index = load64(kLanes.before), classes = load64(kLanes.classes);
    const Lanes64 cased_blocks = load64(kLanes.cased_blocks);
    // The changes looked up at the leads of the last 64 bytes, and whether
    // its last byte leads a letter whose second byte (the first byte here)
    // waits for its change.
    Lanes64 last_changes{};
    std::uint64_t waiting = 0;
    // The pairs of kFirsts whose leads were met, a bit each.
    unsigned met = 0;
    const auto stop = [&](char* at) {
        if (waiting == 0) return at;
        *at = static_cast<char>(0x80 | (last_changes[63] & 0x3F));
        return at + 1;
    };
    // By the low four bits of a lead of three bytes, its table.
    static constexpr unsigned char kSlot[16] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3};
    while (safe - p >= 64) {
        const Lanes64 v = load64(p), next = load64(p + 1);
        const Lanes64 kind = choose64(~below64(v, 0xC0), permute64(classes, v), Lanes64{});
        const std::uint64_t two = has64(kind, kTwo), three = has64(kind, kThree);
        // The leads of letters of four bytes in the blocks with a case.
        const std::uint64_t four = has64(kind, kFour) & has64(permute64(cased_blocks, next), 1);
        const std::uint64_t ascii_letters = ascii_first == 0 ? 0 : below64(v - ascii_first, 26);
        if ((two | three | four | waiting) == 0) {
            if (ascii_letters != 0) store64(p, choose64(ascii_letters, v ^ 0x20, v));
            p += 64;
            continue;
        }
        // The pairs of leads met so far are looked up in every 64 bytes,
        // present or not: a branch on which of them each 64 bytes have
        // would be mispredicted more often than the lookups cost. A lead
        // of a pair not yet met adds its pair, and the 64 bytes are looked
        // at again.
        const std::uint64_t continued = equal64(next & 0xC0, 0x80);
        // The permutation reads the low seven bits of each index: those of
        // a second byte, whose seventh bit is 0, and the lead's lowest bit.
        const Lanes64 index = next | ((v << 6) & 0x40);
        const Lanes64 pair_of = kind & kPair;
        Lanes64 changes{};
        std::uint64_t covered = 0, leads = 0;
#pragma GCC unroll 4
        for (std::size_t n = 0; n < PairPermutations::kCount; ++n) {
            if ((met >> n & 1) == 0) continue;
            const std::uint64_t at_lead = equal64(pair_of, static_cast<unsigned char>((n + 1) << 1));
            covered |= at_lead;
            const std::uint64_t here = at_lead & continued;
            leads |= here;
            changes = choose64(here, permute128(tables.change_of[n][0], tables.change_of[n][1], index), changes);
        }
        if ((two & ~covered) != 0) {
            const unsigned before = met;
            for (std::size_t n = 0; n < PairPermutations::kCount; ++n) {
                if ((two & ~covered & equal64(pair_of, static_cast<unsigned char>((n + 1) << 1))) != 0) met |= 1u << n;
            }
            if (met != before) continue;
            return stop(p);  // a lead of no pair of the tables
        }
        const Lanes64 how = changes & 0xC0;
        if ((four | (leads & equal64(how, PairPermutations::kOtherLead))) != 0) return stop(p);
        Lanes64 changed = choose64(leads & equal64(how, PairPermutations::kNextLead), v + 1, v);
        changed = choose64(leads & equal64(how, PairPermutations::kLeadBefore), v - 1, changed);
        const std::uint64_t seconds = leads << 1 | waiting;
        changed = choose64(seconds, (permute128(last_changes, changes, before_index) & 0x3F) | 0x80, changed);
        // The letters of three bytes are changed in place first, and the
        // other bytes stored around them; one whose case is of another
        // length puts the bytes back as they were.
        std::uint64_t written = 0;
        for (std::uint64_t rest = three; rest != 0; rest &= rest - 1) {
            const int i = __builtin_ctzll(rest);
            unsigned char* const u = reinterpret_cast<unsigned char*>(p + i);
            if ((u[1] & 0xC0) != 0x80 || (u[2] & 0xC0) != 0x80) continue;  // no letter: a byte of its own
            const std::uint16_t m = longer_codes[kSlot[u[0] & 0x0F] * 4096u + ((u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu))];
            if (m == 0) {
                store64(p, v);
                return stop(p);
            }
            u[0] = static_cast<unsigned char>(0xE0 | (m >> 12));
            u[1] = static_cast<unsigned char>(0x80 | ((m >> 6) & 0x3F));
            u[2] = static_cast<unsigned char>(0x80 | (m & 0x3F));
            written |= std::uint64_t{7} << i;
        }
        store64_where(p, ~written, choose64(ascii_letters, v ^ 0x20, changed));
        last_changes = changes;
        waiting = leads >> 63;
        p += 64;
    }
    return stop(p);
}

}  // namespace
#endif

// Sixty-four bytes at a time, the bytes that lead a letter with a case are
// found together: those of two bytes have their new bytes written from the
// table, the longer ones are changed one by one, in order with them. Bytes
// that lead no such letter (ASCII, continuation bytes, the leads of letters
// without a case) are passed over. Four bytes before the end every letter
// is whole; the last bytes take the careful way. With ascii_too the ASCII
// letters change too, each range of bytes as it is passed.
char* CaseMapper::change_in_place(char* p, char* end, bool ascii_too) const {
    char* const safe = end - (end - p < 4 ? end - p : 4);
    const auto ascii = [this, ascii_too](char* from, char* to) {
        if (ascii_too) case_fold(from, static_cast<std::size_t>(to - from), upper_);
    };
#if defined(VX_UTF8_VECTORS)
    while (safe - p >= 64) {
#if defined(VX_UTF8_WIDE)
        if (permutations_ != nullptr) {
            const unsigned char ascii_first = !ascii_too ? 0 : upper_ ? 'a' : 'A';
            p = change_pairs_wide(*permutations_, longer_cases(upper_).code, p, safe, ascii_first);
            if (safe - p < 64) break;
        }
#endif
        const CasedLeads leads = cased_leads(p);
        if (leads.longer == 0) {
            for (std::uint64_t two = leads.two; two != 0; two &= two - 1) {
                char* const at = p + __builtin_ctzll(two);
                if (!change_pair(at)) {
                    ascii(p, at);
                    return at;
                }
            }
            ascii(p, p + 64);
            p += 64;
            continue;
        }
        // Letters of both kinds. A letter whose case is of another length
        // stops the change right there: the new bytes of the longer letters
        // are found first, up to the first such letter, then the letters of
        // two bytes before it are changed, up to the first such one, and
        // then the longer ones before where that left off.
        char found[64][4];
        char* where[64];
        std::size_t lengths[64];
        std::size_t count = 0;
        std::size_t limit = 64;  // the letters from there on stay
        for (std::uint64_t longer = leads.longer; longer != 0; longer &= longer - 1) {
            const std::size_t i = static_cast<std::size_t>(__builtin_ctzll(longer));
            if (!longer_case(p + i, end, found[count], lengths[count])) {
                limit = i;
                break;
            }
            where[count++] = p + i;
        }
        const std::uint64_t before_limit = limit == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << limit) - 1;
        for (std::uint64_t two = leads.two & before_limit; two != 0; two &= two - 1) {
            const std::size_t i = static_cast<std::size_t>(__builtin_ctzll(two));
            if (!change_pair(p + i)) {
                limit = i;
                break;
            }
        }
        for (std::size_t k = 0; k < count && where[k] < p + limit; ++k) std::memcpy(where[k], found[k], lengths[k]);
        ascii(p, p + limit);
        if (limit < 64) return p + limit;
        p += 64;
    }
#endif
    char* const stop = change_tail(p, end);
    ascii(p, stop);
    return stop;
}

// Letter by letter, with a full decoding where a letter may be cut short
// by the end.
char* CaseMapper::change_tail(char* p, char* end) const {
    char* const safe = end - (end - p < 4 ? end - p : 4);
    while (p < safe) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const LeadKind kind = kLeads.kind[c];
        if (kind == cased_two) {
            if (!change_pair(p)) return p;
            p += (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80 ? 2 : 1;
            continue;
        }
        if (kind != cased_longer) {
            ++p;
            continue;
        }
        char* next = nullptr;
        if (!change_longer(p, end, next)) return p;
        p = next;
    }
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (kLeads.kind[c] == not_a_lead || kLeads.kind[c] == caseless) {
            ++p;
            continue;
        }
        const Letter l = decode_letter(p, end);
        if (!is_valid_code(l.code)) {
            if (is_cut_letter(p, end)) return p;
            ++p;
            continue;
        }
        const char32_t m = map(l.code);
        if (m != l.code) {
            if (encoded_length(m) != l.length) return p;
            encode_letter(m, p);
        }
        p += l.length;
    }
    return end;
}

template <class S>
void change_case(S& line, const CaseMapper& mapper, std::string& buffer) {
    char* const begin = line.data();
    char* const end = begin + line.size();
    const std::size_t ascii = case_fold_ascii_prefix(begin, line.size(), mapper.upper());
    if (ascii == line.size()) return;
    case_fold(begin + ascii, line.size() - ascii, mapper.upper());
    char* const stop = mapper.change_in_place(begin + ascii, end);
    if (stop == end || is_cut_letter(stop, end)) return;
    // A letter whose case is of another length: the rest letter by letter.
    const std::size_t rest = static_cast<std::size_t>(end - stop);
    if (buffer.size() < 2 * rest) buffer.resize(2 * rest);
    const std::size_t n = change_case_letters(stop, rest, mapper.upper(), buffer.data());
    line.replace(static_cast<std::size_t>(stop - begin), rest, buffer.data(), n);
}

template void change_case(Text& line, const CaseMapper& mapper, std::string& buffer);
template void change_case(std::string& line, const CaseMapper& mapper, std::string& buffer);

int affix_each_letter(Text& line, std::string_view text, TextScratch& scratch) {
    // An ASCII line with a placeholder of one byte, or none, is the byte
    // operation's: no byte of a longer letter equals the placeholder.
    const bool placeholder_form = text.size() >= 2 && static_cast<unsigned char>(text[0]) == 255 && text[1] != '\0';
    if (is_ascii(line) && (!placeholder_form || static_cast<unsigned char>(text[1]) < 0x80)) {
        return affix_each_char(line, text);
    }
    // The placeholder form: the byte 255 (never a letter of UTF-8 text but
    // as a letter of its own), then the placeholder letter, then the text.
    std::string_view placeholder;
    if (placeholder_form) {
        const std::size_t length = letter_length(text.data() + 1, text.data() + text.size());
        placeholder = text.substr(1, length);
        text.remove_prefix(1 + length);
    }
    const std::size_t count = text_end(line);
    const bool had_line_feed = count < line.size();
    const char* const begin = line.data();
    const char* const end = begin + count;
    std::string& out = scratch.letters;
    out.clear();
    for (const char* p = begin; p < end;) {
        const std::size_t length = letter_length(p, end);
        const std::string_view letter(p, length);
        if (placeholder.empty()) {
            out.append(text.data(), text.size());
        } else {
            // Each placeholder letter of the text becomes this letter.
            const char* const text_end_at = text.data() + text.size();
            for (const char* t = text.data(); t < text_end_at;) {
                const std::size_t n = letter_length(t, text_end_at);
                if (std::string_view(t, n) == placeholder) out.append(letter.data(), letter.size());
                else out.append(t, n);
                t += n;
            }
        }
        out.append(letter.data(), letter.size());
        p += length;
    }
    if (had_line_feed) out.push_back('\n');
    line.assign(out.data(), out.size());
    return 1;
}

namespace {

}  // namespace

bool is_cut_letter(const char* p, const char* end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const std::size_t needed = sequence_length(c);
    const std::size_t have = static_cast<std::size_t>(end - p);
    if (needed <= have) return false;
    // With the smallest bytes allowed after them they would be one.
    char completed[4];
    std::memcpy(completed, p, have);
    for (std::size_t i = have; i < needed; ++i) {
        completed[i] = static_cast<char>(i == 1 ? (c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80) : 0x80);
    }
    return decode_letter(completed, completed + needed).length == needed;
}

// The column at p of a segment that no cut divides and that starts at
// segment_column: from the last line feed before p, or the segment's start.
std::size_t LetterCaseBlocks::column_at(const char* segment, const char* p, std::size_t segment_column) const {
    const void* feed = memrchr(segment, '\n', static_cast<std::size_t>(p - segment));
    if (feed) return static_cast<std::size_t>(p - static_cast<const char*>(feed)) - 1;
    return segment_column + static_cast<std::size_t>(p - segment);
}

void LetterCaseBlocks::change(std::span<char> block, const Write& write) {
    char* p = block.data();
    char* const end = p + block.size();
    // A block of ASCII bytes goes out as the byte map left it (or with its
    // letters put in their case here, in the pass that finds it ASCII);
    // only the column is followed, from its last line feed. A block that
    // is not goes the letters' way from its start: its first bytes, folded
    // already, fold to themselves.
    const bool ascii = held_count_ == 0 && (ascii_too_ ? case_fold_ascii_prefix(p, block.size(), mapper_.upper())
                                                       : ascii_prefix(p, block.size())) == block.size();
    if (ascii) {
        if (const void* feed = memrchr(p, '\n', block.size())) {
            column_ = static_cast<std::size_t>(end - static_cast<const char*>(feed) - 1) % width_;
        } else {
            column_ = (column_ + block.size()) % width_;
        }
        write(std::string_view(p, block.size()));
        return;
    }
    if (held_count_ > 0) {
        // The letter the last block cut, with this block's first bytes.
        char joined[8];
        std::memcpy(joined, held_, held_count_);
        const std::size_t take = std::min(4 - held_count_, block.size());
        std::memcpy(joined + held_count_, p, take);
        const char* const joined_end = joined + held_count_ + take;
        if (is_cut_letter(joined, joined_end)) {
            // Still cut: a block of a byte or two.
            std::memcpy(held_, joined, held_count_ + take);
            held_count_ += take;
            return;
        }
        const Letter l = decode_letter(joined, joined_end);
        if (l.length > held_count_) {
            char bytes[4];
            write(std::string_view(bytes, encode_letter(mapper_.map(l.code), bytes)));
            p += l.length - held_count_;
            column_ += l.length;
        } else {
            // No letter: the held bytes are letters of a byte each.
            write(std::string_view(held_, held_count_));
            column_ += held_count_;
        }
        if (column_ >= width_) column_ -= width_;
        held_count_ = 0;
    }
    // Where the line reader cuts a line at the width, as its span
    // bookkeeping finds them: after the last line feed within a width,
    // or a width on when there is none.
    cuts_.clear();
    std::size_t column = column_;
    for (char* q = p; q < end;) {
        const std::size_t allowed = width_ - column;
        const std::size_t window = std::min(static_cast<std::size_t>(end - q), allowed);
        if (const void* feed = memrchr(q, '\n', window)) {
            q = static_cast<char*>(const_cast<void*>(feed)) + 1;
            column = 0;
        } else if (window == allowed) {
            q += window;
            cuts_.push_back(q);
            column = 0;
        } else {
            column += window;
            q = end;
        }
    }
    std::size_t end_column = column;
    char* written = p;  // the bytes before it are handed out
    char* segment = p;
    std::size_t segment_column = column_;
    for (std::size_t i = 0; i <= cuts_.size(); ++i) {
        char* const segment_end = i < cuts_.size() ? cuts_[i] : end;
        for (char* q = segment; q < segment_end;) {
            char* const stop = mapper_.change_in_place(q, segment_end, ascii_too_);
            if (stop == segment_end) break;
            if (is_cut_letter(stop, segment_end)) {
                // A cut at the width parts this letter: its bytes stay. At
                // the block's end it waits, unless a cut after it would part it.
                if (segment_end == end) {
                    const std::size_t at = column_at(segment, stop, segment_column);
                    if (at + sequence_length(static_cast<unsigned char>(*stop)) <= width_) {
                        write(std::string_view(written, static_cast<std::size_t>(stop - written)));
                        held_count_ = static_cast<std::size_t>(end - stop);
                        std::memcpy(held_, stop, held_count_);
                        written = end;
                        end_column = at;
                    }
                }
                break;
            }
            // A letter whose case is of another length.
            const Letter l = decode_letter(stop, segment_end);
            write(std::string_view(written, static_cast<std::size_t>(stop - written)));
            char bytes[4];
            write(std::string_view(bytes, encode_letter(mapper_.map(l.code), bytes)));
            written = q = stop + l.length;
        }
        segment = segment_end;
        segment_column = 0;
    }
    if (written < end) write(std::string_view(written, static_cast<std::size_t>(end - written)));
    column_ = end_column;
}

void LetterCaseBlocks::finish(const Write& write) {
    if (held_count_ > 0) write(std::string_view(held_, held_count_));
    held_count_ = 0;
}

}  // namespace vx
