// UTF-8 letters: the locale's codeset, decoding, and the case mappings and
// widths of utf8proc, with the few corrections that make them the simple
// mappings of the Unicode data.
#include "options/utf8.h"

#include <utf8proc.h>

#include <cstring>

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

char32_t fold_of(char32_t code) { return lower_of(upper_of(code)); }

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

// The width and length of the letter at p: ASCII, and the letters of two
// and of three bytes that letter_length measures quickly, without a full
// decoding.
inline int width_at(const char* p, const char* end, std::size_t& length) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
        length = 1;
        return 1;
    }
    length = letter_length(p, end);
    if (length == 2) return width_of((char32_t{c} & 0x1F) << 6 | (static_cast<unsigned char>(p[1]) & 0x3Fu));
    if (length == 3 && c != 0xE0 && c != 0xED) {
        return width_of((char32_t{c} & 0x0F) << 12 | char32_t{static_cast<unsigned char>(p[1]) & 0x3Fu} << 6 |
                        (static_cast<unsigned char>(p[2]) & 0x3Fu));
    }
    const Letter l = decode_letter(p, end);
    length = l.length;
    return width_of(l.code);
}

}  // namespace

std::size_t fit_columns(std::string_view s, std::size_t columns, std::size_t& taken) {
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* p = begin;
    taken = 0;
    while (p < end) {
        std::size_t length = 1;
        const std::size_t w = static_cast<std::size_t>(width_at(p, end, length));
        // A letter of no width stays with the one before it.
        if (taken + w > columns && p != begin && w != 0) break;
        taken += w;
        p += length;
    }
    return static_cast<std::size_t>(p - begin);
}

std::size_t text_columns(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    std::size_t columns = 0;
    while (p < end) {
        std::size_t length = 1;
        columns += static_cast<std::size_t>(width_at(p, end, length));
        p += length;
    }
    return columns;
}

}  // namespace vx
