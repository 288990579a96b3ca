// UTF-8 letters: the locale's codeset, decoding, and the case mappings and
// widths of utf8proc, with the few corrections that make them the simple
// mappings of the Unicode data.
#include "base/utf8.h"

#include <utf8proc.h>

#include <cstring>

#include "base/bytes.h"
#include "base/utf8_vectors.h"

namespace vx {

Letters letters_of_locale(std::string_view name) {
    const std::size_t at = name.find('@');
    if (at != std::string_view::npos) name = name.substr(0, at);
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return Letters::bytes;
    const std::string_view codeset = name.substr(dot + 1);
    auto same = [codeset](std::string_view want) {
        if (codeset.size() != want.size()) return false;
        for (std::size_t i = 0; i < want.size(); ++i) {
            char c = codeset[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != want[i]) return false;
        }
        return true;
    };
    return same("utf-8") || same("utf8") ? Letters::utf8 : Letters::bytes;
}

// How letters count, from the locale variables: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty names the locale, whose name
// alone decides (no locale data is read). A name's first entry is its
// value, as the C library's getenv finds it.
Letters letters_of_environment(const std::vector<std::string>& environment) {
    static constexpr std::string_view kNames[] = {"LC_ALL=", "LC_CTYPE=", "LANG="};
    for (std::string_view name : kNames) {
        for (const std::string& entry : environment) {
            if (!std::string_view(entry).starts_with(name)) continue;
            const std::string_view value = std::string_view(entry).substr(name.size());
            if (!value.empty()) return letters_of_locale(value);
            break;
        }
    }
    return Letters::bytes;
}

namespace {

inline bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// A continuation byte before p ends a sequence that starts at a lead byte at
// most three bytes earlier, when that sequence is valid and ends exactly
// at p; otherwise it is a letter of its own. A lead byte or an ASCII byte
// before p is always a letter of its own.
const char* letter_start_before(const char* begin, const char* p) {
    const unsigned char last = static_cast<unsigned char>(p[-1]);
    if (!is_continuation(last)) return p - 1;
    for (std::size_t back = 2; back <= 4 && static_cast<std::size_t>(p - begin) >= back; ++back) {
        const unsigned char c = static_cast<unsigned char>(p[-static_cast<std::ptrdiff_t>(back)]);
        if (is_continuation(c)) continue;
        if (decode_letter(p - back, p).length == back) return p - back;
        break;
    }
    return p - 1;
}

// Only a continuation byte can be inside a letter: then a valid sequence
// from a lead byte at most three bytes before it covers it.
bool is_letter_boundary(const char* begin, const char* p, const char* end) {
    if (p == begin || p == end) return true;
    for (std::size_t back = 1; back <= 3 && static_cast<std::size_t>(p - begin) >= back; ++back) {
        const unsigned char c = static_cast<unsigned char>(p[-static_cast<std::ptrdiff_t>(back)]);
        if (is_continuation(c)) continue;
        if (c < 0xC0) return true;
        // A valid sequence from c longer than back covers p.
        return decode_letter(p - back, end).length <= back;
    }
    return true;
}

std::size_t encode_letter(char32_t code, char* out) {
    if (!is_valid_code(code)) {
        out[0] = static_cast<char>(code - kInvalidBase);
        return 1;
    }
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// Sixty-four bytes at a time where it can, then eight: their top bits
// together say whether one is 0x80 or above.
std::size_t ascii_prefix(const char* p, std::size_t n) {
    std::size_t i = 0;
    constexpr std::uint64_t kTops = 0x8080808080808080ull;
#if defined(__SSE2__)
    using Bytes16 = char __attribute__((vector_size(16)));
    for (; i + 64 <= n; i += 64) {
        Bytes16 v[4];
        std::memcpy(v, p + i, sizeof v);
        if (__builtin_ia32_pmovmskb128((v[0] | v[1]) | (v[2] | v[3])) != 0) break;
    }
#endif
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & kTops) != 0) break;
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if ((w & kTops) != 0) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

namespace {

#if defined(VX_UTF8_VECTORS)
// a-z to A-Z (or back) in sixteen lanes.
template <bool Upper>
inline Lanes16 fold16(Lanes16 v) {
    const Lanes16 shift = reinterpret_cast<Lanes16>(in_range(v, Upper ? 'a' : 'A', Upper ? 'z' : 'Z')) & 32;
    return Upper ? v - shift : v + shift;
}

inline bool any_high(Lanes16 v) { return lane_bits(reinterpret_cast<Mask16>(v)) != 0; }
#endif

// Sixty-four bytes at a time, then sixteen, then the last sixteen again
// (folding a folded byte leaves it as it is), then byte by byte for a
// text shorter than sixteen.
template <bool Upper>
std::size_t fold_ascii_prefix(char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(VX_UTF8_VECTORS)
    for (; i + 64 <= n; i += 64) {
        const Lanes16 a = load16(p + i), b = load16(p + i + 16), c = load16(p + i + 32), d = load16(p + i + 48);
        if (any_high((a | b) | (c | d))) return i;
        store16(p + i, fold16<Upper>(a));
        store16(p + i + 16, fold16<Upper>(b));
        store16(p + i + 32, fold16<Upper>(c));
        store16(p + i + 48, fold16<Upper>(d));
    }
    for (; i + 16 <= n; i += 16) {
        const Lanes16 v = load16(p + i);
        if (any_high(v)) return i;
        store16(p + i, fold16<Upper>(v));
    }
    if (i == n) return n;
    if (n >= 16) {
        const Lanes16 v = load16(p + n - 16);
        if (any_high(v)) return i;
        store16(p + n - 16, fold16<Upper>(v));
        return n;
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80) return i;
        p[i] = Upper ? fold_upper(static_cast<char>(c)) : fold_lower(static_cast<char>(c));
    }
    return n;
}

}  // namespace

std::size_t case_fold_ascii_prefix(char* p, std::size_t n, bool upper) {
    return upper ? fold_ascii_prefix<true>(p, n) : fold_ascii_prefix<false>(p, n);
}

namespace {

constexpr char32_t kSharpS = 0xDF;

inline utf8proc_int32_t as_utf8proc(char32_t code) { return static_cast<utf8proc_int32_t>(code); }

}  // namespace

// utf8proc gives U+1E9E as the upper case of U+00DF; the Unicode data has
// no simple upper case for it (its full one is "SS").
char32_t upper_of(char32_t code) {
    if (code < 0x80) return (code >= 'a' && code <= 'z') ? code - 32 : code;
    if (!is_valid_code(code) || code == kSharpS) return code;
    return static_cast<char32_t>(utf8proc_toupper(as_utf8proc(code)));
}

char32_t lower_of(char32_t code) {
    if (code < 0x80) return (code >= 'A' && code <= 'Z') ? code + 32 : code;
    if (!is_valid_code(code)) return code;
    return static_cast<char32_t>(utf8proc_tolower(as_utf8proc(code)));
}

namespace {

// The keys of the codes below 0x800, the letters of one and two bytes.
struct SmallFolds {
    char32_t key[0x800];
    SmallFolds() {
        for (char32_t c = 0; c < 0x800; ++c) key[c] = lower_of(upper_of(c));
    }
};

}  // namespace

// From the CJK radicals to Vai, and the Hangul syllables, no letter has a
// case: the commonest letters of three bytes ask no table.
char32_t fold_of(char32_t code) {
    if (code < 0x800) {
        static const SmallFolds folds;
        return folds.key[code];
    }
    if ((code >= 0x2E80 && code < 0xA640) || (code >= 0xAC00 && code < 0xD7A4)) return code;
    return lower_of(upper_of(code));
}

namespace {

// The letters that fold to a key other than themselves, yet are neither
// the key's upper, lower nor title case: the key cannot name them, so they
// are listed (Unicode 15, as utf8proc 2.8 has it; a unit test compares the
// list with every code point).
constexpr char32_t kIrregularFolds[] = {
    0x00B5, 0x0130, 0x0131, 0x017F, 0x0345, 0x03C2, 0x03D0, 0x03D1, 0x03D5, 0x03D6,
    0x03F0, 0x03F1, 0x03F4, 0x03F5, 0x1C80, 0x1C81, 0x1C82, 0x1C83, 0x1C84, 0x1C85,
    0x1C86, 0x1C87, 0x1C88, 0x1E9B, 0x1FBE, 0x2126, 0x212A, 0x212B,
};

}  // namespace

std::size_t case_class(char32_t key, char32_t* out) {
    std::size_t n = 0;
    auto add = [&](char32_t c) {
        if (fold_of(c) != key) return;
        for (std::size_t i = 0; i < n; ++i) {
            if (out[i] == c) return;
        }
        if (n < kMaxCaseClass) out[n++] = c;
    };
    add(key);
    if (!is_valid_code(key)) return n;
    add(upper_of(key));
    add(lower_of(key));
    add(static_cast<char32_t>(utf8proc_totitle(as_utf8proc(key))));
    for (char32_t c : kIrregularFolds) add(c);
    return n;
}

bool folds_as_one_byte(char c) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    char32_t forms[kMaxCaseClass];
    const std::size_t n = case_class(fold_of(static_cast<unsigned char>(c)), forms);
    for (std::size_t i = 0; i < n; ++i) {
        if (forms[i] >= 0x80) return false;
    }
    return true;
}

int width_of_other(char32_t code) { return utf8proc_charwidth(as_utf8proc(code)); }

std::size_t change_case_letters(const char* in, std::size_t n, bool upper, char* out) {
    const char* const end = in + n;
    std::size_t o = 0;
    for (const char* p = in; p < end;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            out[o++] = static_cast<char>(upper ? ((c >= 'a' && c <= 'z') ? c - 32 : c)
                                               : ((c >= 'A' && c <= 'Z') ? c + 32 : c));
            ++p;
            continue;
        }
        const Letter l = decode_letter(p, end);
        if (!is_valid_code(l.code)) {
            out[o++] = static_cast<char>(c);
        } else {
            o += encode_letter(upper ? upper_of(l.code) : lower_of(l.code), out + o);
        }
        p += l.length;
    }
    return o;
}

std::size_t fold_letters(const char* in, std::size_t n, char* out) {
    const char* const end = in + n;
    std::size_t o = 0;
    for (const char* p = in; p < end;) {
        std::size_t length = 0;
        const char32_t key = fold_of_letter(p, end, length);
        o += encode_letter(key, out + o);
        p += length;
    }
    return o;
}


namespace {

// The widths of the letters of two bytes, by code (those below 0x80 unused).
struct TwoByteWidths {
    unsigned char width[0x800];
    TwoByteWidths() {
        for (char32_t c = 0; c < 0x800; ++c) width[c] = static_cast<unsigned char>(width_of(c));
    }
};

// The width and length of the letter at p. A byte below E0 is ASCII, a
// letter of two bytes or a byte of its own, told apart without a branch
// (text of ASCII and letters of two bytes mixed takes no wrong turn); a
// longer letter is decoded.
inline int width_at(const char* p, const char* end, std::size_t& length, const TwoByteWidths& two) {
    const unsigned char c = static_cast<unsigned char>(p[0]);
    if (c < 0xE0 && end - p >= 2) {
        const unsigned char d = static_cast<unsigned char>(p[1]);
        const bool pair = c >= 0xC2 && (d & 0xC0) == 0x80;
        length = pair ? 2 : 1;
        const int pair_width = two.width[(unsigned{c} & 0x1F) << 6 | (d & 0x3Fu)];
        return pair ? pair_width : 1;
    }
    if (c < 0x80) {
        length = 1;
        return 1;
    }
    const Letter l = decode_letter(p, end);
    length = l.length;
    return width_of(l.code);
}

const TwoByteWidths& two_byte_widths() {
    static const TwoByteWidths widths;
    return widths;
}

// The columns of a run of sixteen bytes or a little more, and where its
// letters start and which are wide, a bit a byte.
struct PlainRun {
    unsigned bytes = 0, columns = 0;
    std::uint64_t starts = 0, wide = 0;
};

// The set bits of a 32-bit mask, without the call to the library that a
// processor without a population count instruction takes.
inline unsigned bits_set(unsigned v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}

// Whether the sixteen bytes from p, a letter boundary with at least 19
// bytes from it to the end, hold only ASCII bytes, letters of two bytes led
// by C3 to CB or CE to D1 (Latin, Greek, Cyrillic: one column each),
// letters of three bytes led by E4 (but E4 B7, the hexagrams) to E9 (CJK:
// two columns) or by E1 B8 to E1 BF (Latin and Greek Extended: one column),
// and the emoticons (F0 9F 98 80 to F0 9F 99 8F: two columns), each whole:
// the last may run three bytes past them. Then run tells their columns,
// where their letters start and the bytes they take. A unit test holds the
// widths to every code point of those leads. With n below 16 only the
// first n bytes are the text's and the others are ASCII padding: the
// letters must end within them.
template <bool kPopcount>
[[gnu::always_inline]] inline bool plain_run(const char* p, unsigned n, PlainRun& run) {
#if defined(VX_UTF8_VECTORS)
    const Lanes16 v = load16(p), next = load16(p + 1);
    const unsigned high = lane_bits(reinterpret_cast<Mask16>(v));
    const unsigned cont = lane_bits(continuations(v));
    const unsigned two = lane_bits(in_range(v, 0xC3, 0xCB) | in_range(v, 0xCE, 0xD1));
    const unsigned wide_three = lane_bits(in_range(v, 0xE5, 0xE9) | ((v == 0xE4) & (next != 0xB7)));
    const unsigned narrow_three = lane_bits((v == 0xE1) & in_range(next, 0xB8, 0xBF));
    unsigned four = 0;
    const unsigned four_leads = lane_bits((v == 0xF0) & (next == 0x9F));
    if (four_leads != 0) {
        const Lanes16 third = load16(p + 2), fourth = load16(p + 3);
        four = four_leads & lane_bits((third == 0x98) | ((third == 0x99) & in_range(fourth, 0x80, 0x8F)));
    }
    if (high != (cont | two | wide_three | narrow_three | four)) return false;
    const unsigned three = wide_three | narrow_three;
    const unsigned expected = (two | three | four) << 1 | (three | four) << 2 | four << 3;
    if ((expected & 0xFFFF) != cont) return false;
    auto continues = [p](int i) { return (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80; };
    if ((expected & 0x10000) != 0 && !continues(16)) return false;
    if ((expected & 0x20000) != 0 && !continues(17)) return false;
    if ((expected & 0x40000) != 0 && !continues(18)) return false;
    const unsigned text = n == 16 ? 0xFFFF : (1u << n) - 1;
    run.bytes = n + ((expected & 0x40000) != 0   ? 3
                     : (expected & 0x20000) != 0 ? 2
                     : (expected & 0x10000) != 0 ? 1
                                                 : 0);
    const unsigned starts = ~cont & text, wide = wide_three | four;
    run.starts = starts;
    run.wide = wide;
    const unsigned counted = starts | wide << 16;
    run.columns = kPopcount ? static_cast<unsigned>(__builtin_popcount(counted)) : bits_set(counted);
    return true;
#else
    (void)p;
    (void)n;
    (void)run;
    return false;
#endif
}

#if defined(VX_UTF8_VECTORS) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixty-four bytes at a time with AVX2, as two halves of thirty-two, for
// the processors found to have it (with BMI2 and the population count)
// when vx runs.
#define VX_WIDE_RUNS 1
#define VX_WIDE_RUNS_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

bool wide_runs_supported() {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return supported;
}

using Lanes32 = unsigned char __attribute__((vector_size(32)));
using Mask32 = signed char __attribute__((vector_size(32)));

[[gnu::always_inline]] VX_WIDE_RUNS_TARGET inline Lanes32 load32(const char* p) {
    Lanes32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] VX_WIDE_RUNS_TARGET inline Mask32 in_range32(Lanes32 v, unsigned char from, unsigned char to) {
    const Lanes32 moved = v + static_cast<unsigned char>(0x80 - from);
    return reinterpret_cast<Mask32>(moved) < static_cast<signed char>(static_cast<int>(to) - from + 1 - 128);
}

[[gnu::always_inline]] VX_WIDE_RUNS_TARGET inline std::uint64_t lane_bits32(Mask32 m) {
    return static_cast<std::uint32_t>(
        __builtin_ia32_pmovmskb256(reinterpret_cast<char __attribute__((vector_size(32)))>(m)));
}

// The lanes plain_classes compares with, each byte in a row of its own:
// the ranges of in_range32 as the byte added and the signed limit.
enum PlainRow { kContBelow, kTwoAdd, kTwoBelow, kGreekAdd, kGreekBelow, kWideAdd, kWideBelow, kExtendedAdd,
                kExtendedBelow, kE4, kB7, kE1, kF0, k9F, kPlainRows };

struct PlainBytes {
    alignas(32) unsigned char row[kPlainRows][32];
    constexpr PlainBytes() : row() {
        const unsigned char bytes[kPlainRows] = {0xC0, 0x180 - 0xC3, 0x80 + 0xCB - 0xC3 + 1, 0x180 - 0xCE,
                                                 0x80 + 0xD1 - 0xCE + 1, 0x180 - 0xE5, 0x80 + 0xE9 - 0xE5 + 1,
                                                 0x180 - 0xB8, 0x80 + 0xBF - 0xB8 + 1, 0xE4, 0xB7, 0xE1, 0xF0, 0x9F};
        for (int r = 0; r < kPlainRows; ++r) {
            for (int k = 0; k < 32; ++k) row[r][k] = bytes[r];
        }
    }
};
constexpr PlainBytes kPlainBytes;

// The classes of plain_run for the thirty-two bytes from p, a bit a byte.
struct PlainClasses {
    std::uint64_t high = 0, cont = 0, two = 0, wide_three = 0, narrow_three = 0, four = 0;
};

[[gnu::always_inline]] VX_WIDE_RUNS_TARGET inline Lanes32 lanes(const PlainBytes& rows, PlainRow r) {
    return load32(reinterpret_cast<const char*>(rows.row[r]));
}

// The lanes where a is below b, both signed.
[[gnu::always_inline]] VX_WIDE_RUNS_TARGET inline Mask32 below(Lanes32 a, Lanes32 b) {
    return reinterpret_cast<Mask32>(a) < reinterpret_cast<Mask32>(b);
}

// (The rows are read from memory: made in registers each time, they took
// three instructions each.)
[[gnu::always_inline]] VX_WIDE_RUNS_TARGET inline void plain_classes(const char* p, const PlainBytes& rows,
                                                                     PlainClasses& c, int shift) {
    const Lanes32 v = load32(p), next = load32(p + 1);
    c.high |= lane_bits32(reinterpret_cast<Mask32>(v)) << shift;
    c.cont |= lane_bits32(below(v, lanes(rows, kContBelow))) << shift;  // 80 to BF
    c.two |= lane_bits32(below(v + lanes(rows, kTwoAdd), lanes(rows, kTwoBelow)) | below(v + lanes(rows, kGreekAdd), lanes(rows, kGreekBelow)))
             << shift;
    c.wide_three |= lane_bits32(below(v + lanes(rows, kWideAdd), lanes(rows, kWideBelow)) |
                                ((v == lanes(rows, kE4)) & (next != lanes(rows, kB7))))
                    << shift;
    c.narrow_three |= lane_bits32((v == lanes(rows, kE1)) & below(next + lanes(rows, kExtendedAdd), lanes(rows, kExtendedBelow)))
                      << shift;
    const std::uint64_t four_leads = lane_bits32((v == lanes(rows, kF0)) & (next == lanes(rows, k9F)));
    if (four_leads != 0) {
        const Lanes32 third = load32(p + 2), fourth = load32(p + 3);
        c.four |= (four_leads & lane_bits32((third == 0x98) | ((third == 0x99) & in_range32(fourth, 0x80, 0x8F))))
                  << shift;
    }
}

// plain_run for the sixty-four bytes from p, a letter boundary with at
// least 67 bytes from it to the end; with n below 64 only the first n
// bytes are the text's and the others are ASCII padding.
[[gnu::always_inline]] VX_WIDE_RUNS_TARGET inline bool wide_plain_run(const char* p, unsigned n, PlainRun& run) {
    const PlainBytes* rows = &kPlainBytes;
    asm("" : "+r"(rows));  // read, not folded into constants
    PlainClasses c;
    plain_classes(p, *rows, c, 0);
    plain_classes(p + 32, *rows, c, 32);
    if (c.high != (c.cont | c.two | c.wide_three | c.narrow_three | c.four)) return false;
    const std::uint64_t three = c.wide_three | c.narrow_three;
    const std::uint64_t leads = c.two | three | c.four, longer = three | c.four;
    const std::uint64_t expected = leads << 1 | longer << 2 | c.four << 3;
    if (expected != c.cont) return false;
    // The continuations due past the sixty-four bytes, the first lowest:
    // they follow one another.
    const std::uint64_t past = leads >> 63 | longer >> 62 | c.four >> 61;
    if (past != 0) {
        std::uint64_t continued = 0;
        for (unsigned i = 0; i < 3; ++i) {
            continued |= std::uint64_t{(static_cast<unsigned char>(p[64 + i]) & 0xC0) == 0x80} << i;
        }
        if ((past & ~continued) != 0) return false;
    }
    const std::uint64_t text = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    run.bytes = n + static_cast<unsigned>(__builtin_popcountll(past));
    run.starts = ~c.cont & text;
    run.wide = c.wide_three | c.four;
    run.columns = static_cast<unsigned>(__builtin_popcountll(run.starts) + __builtin_popcountll(run.wide));
    return true;
}

// Where the letters of a plain run that fit in left columns, fewer than
// the run's, end. A bit for each column: the first byte of each letter,
// and the second of each wide one; they end at the last start at or
// before the first column past those left.
VX_WIDE_RUNS_TARGET unsigned wide_run_cut(const PlainRun& run, std::size_t left) {
    const std::uint64_t counted = run.starts | run.wide << 1;
    // (A wide letter at the last byte has its second column past them.)
    if (left >= static_cast<std::size_t>(__builtin_popcountll(counted))) {
        return 63u - static_cast<unsigned>(__builtin_clzll(run.starts));
    }
    const std::uint64_t over = __builtin_ia32_pdep_di(std::uint64_t{1} << left, counted);
    const std::uint64_t upto = (over << 1) - 1;  // the bytes up to it
    return 63u - static_cast<unsigned>(__builtin_clzll(run.starts & upto));
}

// wide_plain_run for the text from p, left bytes of it, at least 20; the
// last bytes of a text in a padded copy.
VX_WIDE_RUNS_TARGET bool wide_plain_run_at(const char* p, std::size_t left, PlainRun& run) {
    if (left >= 67) return wide_plain_run(p, 64, run);
    char padded[96];
    std::memset(padded, ' ', sizeof padded);
    // Copies of a known length, the last one overlapping.
    if (left >= 32) {
        std::memcpy(padded, p, 32);
        if (left > 64) std::memcpy(padded + 32, p + 32, 32);
        std::memcpy(padded + left - 32, p + left - 32, 32);
    } else {
        std::memcpy(padded, p, 16);
        std::memcpy(padded + left - 16, p + left - 16, 16);
    }
    return wide_plain_run(padded, left < 64 ? static_cast<unsigned>(left) : 64, run);
}
#endif

// Passes over the letters from p, sixteen bytes at a time where they are
// a plain run and one letter at a time elsewhere (up to past where the run
// that was not plain ends), while step(run) or letter(length, width) says
// to go on; where it stopped.
template <bool kPopcount, bool kWide, class Step, class Letter>
[[gnu::always_inline]] inline const char* walk_letters(const char* p, const char* end, Step step, Letter letter) {
    const TwoByteWidths* two = nullptr;  // taken at the first letter that needs it
    const char* letters_until = p;
    const char* short_runs_until = p;  // sixteen bytes at a time up to past there
    while (p < end) {
        PlainRun run;
        if (p >= letters_until) {
            const std::size_t left = static_cast<std::size_t>(end - p);
#if defined(VX_WIDE_RUNS)
            if constexpr (kWide) {
                if (p >= short_runs_until && left >= 20) {
                    if (wide_plain_run_at(p, left, run)) {
                        if (!step(run)) break;
                        p += run.bytes;
                        continue;
                    }
                    short_runs_until = p + 64;
                }
            }
#endif
            // The last bytes of a text are looked at in a padded copy.
            char padded[32];
            const char* at = p;
            if (left < 19) {
                std::memset(padded, ' ', sizeof padded);
                if (left >= 8) {
                    // Copies of a known length, the last one overlapping.
                    std::memcpy(padded, p, 8);
                    if (left >= 16) std::memcpy(padded + 8, p + 8, 8);
                    std::memcpy(padded + left - 8, p + left - 8, 8);
                } else {
                    for (std::size_t i = 0; i < left; ++i) padded[i] = p[i];
                }
                at = padded;
            }
            if (plain_run<kPopcount>(at, left < 16 ? static_cast<unsigned>(left) : 16, run)) {
                if (!step(run)) break;
                p += run.bytes;
                continue;
            }
            letters_until = p + 16;
        }
        if (!two) two = &two_byte_widths();
        std::size_t length = 1;
        const int w = width_at(p, end, length, *two);
        if (!letter(length, w)) break;
        p += length;
    }
    return p;
}

template <bool kPopcount, bool kWide>
[[gnu::always_inline]] inline std::size_t fit_columns_in(std::string_view s, std::size_t columns, std::size_t& taken) {
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    std::size_t sum = 0;
    bool first = true;
    std::size_t part = 0;  // the bytes of a plain run that did not fit and that fit
    const char* stop = walk_letters<kPopcount, kWide>(
        begin, end, [&](const PlainRun& run) {
            if (sum + run.columns <= columns) {
                sum += run.columns;
                first = false;
                return true;
            }
#if defined(VX_WIDE_RUNS)
            if constexpr (kWide) {
                const std::uint64_t counted = run.starts | run.wide << 1;
                const unsigned cut = wide_run_cut(run, sum < columns ? columns - sum : 0);
                if (cut == 0 && first) {
                    // The first letter of all goes in even when it is wider.
                    const std::uint64_t rest = run.starts & (run.starts - 1);
                    sum += (run.wide & 1) != 0 ? 2 : 1;
                    part = rest != 0 ? static_cast<std::size_t>(__builtin_ctzll(rest)) : run.bytes;
                } else {
                    sum += static_cast<std::size_t>(__builtin_popcountll(counted & ((std::uint64_t{1} << cut) - 1)));
                    part = cut;
                }
                first = false;
                return false;
            }
#endif
            // Of the run's letters, those that fit: of narrow ones alone,
            // the first columns - sum.
            std::uint64_t starts = run.starts;
            if (run.wide == 0 && sum < columns) {
                for (std::size_t k = sum; k < columns; ++k) starts &= starts - 1;
                sum = columns;
                first = false;
            }
            for (; starts != 0; starts &= starts - 1) {
                const std::size_t w = (run.wide & starts & (0u - starts)) != 0 ? 2 : 1;
                if (sum + w > columns && !first) break;
                sum += w;
                first = false;
            }
            // (All of them only when the first letter of all is wider.)
            part = starts != 0 ? static_cast<std::size_t>(__builtin_ctzll(starts)) : run.bytes;
            return false;
        },
        [&](std::size_t, int width) {
            const std::size_t w = static_cast<std::size_t>(width);
            // A letter of no width stays with the one before it.
            if (sum + w > columns && !first && w != 0) return false;
            sum += w;
            first = false;
            return true;
        });
    taken = sum;
    stop += part;
    return static_cast<std::size_t>(stop - begin);
}

template <bool kPopcount, bool kWide>
[[gnu::always_inline]] inline std::size_t text_columns_in(std::string_view s) {
    std::size_t columns = 0;
    walk_letters<kPopcount, kWide>(
        s.data(), s.data() + s.size(),
        [&](const PlainRun& run) {
            columns += run.columns;
            return true;
        },
        [&](std::size_t, int width) {
            columns += static_cast<std::size_t>(width);
            return true;
        });
    return columns;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with the population count instruction, for the processors
// found to have it when vx runs.
#define VX_POPCOUNT_TARGET __attribute__((target("popcnt")))

bool popcount_supported() {
    static const bool supported = __builtin_cpu_supports("popcnt");
    return supported;
}

VX_POPCOUNT_TARGET std::size_t fit_columns_popcount(std::string_view s, std::size_t columns, std::size_t& taken) {
    return fit_columns_in<true, false>(s, columns, taken);
}

VX_POPCOUNT_TARGET std::size_t text_columns_popcount(std::string_view s) { return text_columns_in<true, false>(s); }
#endif

#if defined(VX_WIDE_RUNS)
VX_WIDE_RUNS_TARGET std::size_t fit_columns_wide(std::string_view s, std::size_t columns, std::size_t& taken) {
    return fit_columns_in<true, true>(s, columns, taken);
}

VX_WIDE_RUNS_TARGET std::size_t text_columns_wide(std::string_view s) { return text_columns_in<true, true>(s); }
#endif

}  // namespace

namespace {

std::size_t fit_columns_plain(std::string_view s, std::size_t columns, std::size_t& taken) {
    return fit_columns_in<false, false>(s, columns, taken);
}

std::size_t text_columns_plain(std::string_view s) { return text_columns_in<false, false>(s); }

// The ways for this processor, chosen at the first call.
struct ColumnWays {
    std::size_t (*fit)(std::string_view, std::size_t, std::size_t&) = fit_columns_plain;
    std::size_t (*text)(std::string_view) = text_columns_plain;

    ColumnWays() {
#if defined(VX_POPCOUNT_TARGET)
        if (popcount_supported()) {
            fit = fit_columns_popcount;
            text = text_columns_popcount;
        }
#endif
#if defined(VX_WIDE_RUNS)
        if (wide_runs_supported()) {
            fit = fit_columns_wide;
            text = text_columns_wide;
        }
#endif
    }
};

const ColumnWays& column_ways() {
    static const ColumnWays ways;
    return ways;
}

}  // namespace

std::size_t fit_columns(std::string_view s, std::size_t columns, std::size_t& taken) {
    return column_ways().fit(s, columns, taken);
}

std::size_t text_columns(std::string_view s) { return column_ways().text(s); }

}  // namespace vx
