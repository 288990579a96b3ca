// UTF-8 letters: how a run counts letters, the decoding of one letter, and
// its case and display width from the Unicode data (utf8proc).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// How a run counts letters: each byte is one (the C locale, and any locale
// that is not UTF-8), or each UTF-8 character is. Decided once at start from
// the locale's name and handed to the operations that count letters.
enum class Letters : unsigned char { bytes, utf8 };

// The letters of the locale with this name (the value of LC_ALL, LC_CTYPE or
// LANG): utf8 when its codeset, after the '.' and before any '@modifier',
// is UTF-8 or utf8 in any case ("C.UTF-8", "de_DE.utf8@euro"), else bytes.
Letters letters_of_locale(std::string_view name);

// The letters of the process with this environment (entries NAME=value):
// those of the locale the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty names, else bytes.
Letters letters_of_environment(const std::vector<std::string>& environment);

// A letter of UTF-8 text: a valid sequence (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF) is one letter; a byte that starts
// none is a letter of its own, whose code is kInvalidBase plus the byte.
// Such a code is no character: it is equal only to itself, has no case and
// is one column wide.
inline constexpr char32_t kInvalidBase = 0x110000;

struct Letter {
    char32_t code;
    std::size_t length;  // 1 to 4 bytes
};

inline bool is_valid_code(char32_t code) { return code < kInvalidBase; }

// The well-formed sequences of RFC 3629, table 3-7 of the Unicode standard:
// the second byte's range depends on the first, the others are 80 to BF.
inline Letter decode_multibyte(const unsigned char* p, const unsigned char* end) {
    auto is_continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    auto invalid = [](unsigned char b) { return Letter{kInvalidBase + b, 1}; };
    const unsigned char c = p[0];
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (c >= 0xC2 && c <= 0xDF) {
        if (left >= 2 && is_continuation(p[1])) return {(char32_t{c} & 0x1F) << 6 | (p[1] & 0x3F), 2};
        return invalid(c);
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3) return invalid(c);
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        if (p[1] < lo || p[1] > hi || !is_continuation(p[2])) return invalid(c);
        return {(char32_t{c} & 0x0F) << 12 | char32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3F), 3};
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4) return invalid(c);
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < lo || p[1] > hi || !is_continuation(p[2]) || !is_continuation(p[3])) return invalid(c);
        return {(char32_t{c} & 0x07) << 18 | char32_t{p[1] & 0x3Fu} << 12 | char32_t{p[2] & 0x3Fu} << 6 | (p[3] & 0x3F),
                4};
    }
    return invalid(c);
}

// The letter that starts at p, which is before end.
inline Letter decode_letter(const char* p, const char* end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) return {c, 1};
    return decode_multibyte(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
}
// The length of the letter at p. Letters of two bytes and those of three
// whose second byte may be any continuation byte (leads E1 to EC, EE, EF:
// most of the BMP, CJK among them) are measured without a full decoding.
inline std::size_t letter_length(const char* p, const char* end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) return 1;
    auto continues = [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; };
    const std::ptrdiff_t left = end - p;
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && continues(p[1]) ? 2 : 1;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        return left >= 3 && continues(p[1]) && continues(p[2]) ? 3 : 1;
    }
    return decode_letter(p, end).length;
}

// The start of the letter that ends at p; p must be the boundary of a
// letter of the text that starts at begin, and after begin. Agrees with
// decoding from begin forwards.
const char* letter_start_before(const char* begin, const char* p);

// Whether a letter of the text from begin to end starts at p (p may be
// the text's end).
bool is_letter_boundary(const char* begin, const char* p, const char* end);

// The bytes of a letter's code: its UTF-8 sequence, or the one byte of an
// invalid letter. out has room for 4 bytes; the number written.
std::size_t encode_letter(char32_t code, char* out);

// The index of the first byte of 0x80 or above, or n when there is none.
std::size_t ascii_prefix(const char* p, std::size_t n);
inline bool is_ascii(std::string_view s) { return ascii_prefix(s.data(), s.size()) == s.size(); }
// Whether the first n bytes of a text of size bytes (n <= size) are ASCII,
// a word of eight at a time: the words from the start and the last eight
// of the n, or where n is under eight the first word of the text with the
// bytes after the n left out. For the few bytes a line is tested up to.
inline bool ascii_within(const char* p, std::size_t n, std::size_t size) {
    constexpr std::uint64_t kTops = 0x8080808080808080ull;
    std::uint64_t w = 0;
    if (n >= 8) {
        std::uint64_t high = 0;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&w, p + i, sizeof w);
            high |= w;
        }
        std::memcpy(&w, p + n - 8, sizeof w);
        return ((high | w) & kTops) == 0;
    }
    if (size >= 8 && std::endian::native == std::endian::little) {
        std::memcpy(&w, p, sizeof w);
        return (w & kTops & ((std::uint64_t{1} << (8 * n)) - 1)) == 0;
    }
    unsigned char high = 0;
    for (std::size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    return high < 0x80;
}

// case_fold of the ASCII bytes in one pass with the test for the others:
// folds from p on and stops before a stretch of up to 64 bytes that holds
// a byte of 0x80 or above. Where it stopped (n when every byte is ASCII):
// the bytes before are folded, those from there on are as they were, and
// the first byte of 0x80 or above is there or at most 63 bytes after.
std::size_t case_fold_ascii_prefix(char* p, std::size_t n, bool upper);

// The simple case mappings of the Unicode data. U+00DF (sharp s) has no
// simple upper case and stays. Codes without a mapping, invalid letters
// among them, map to themselves.
char32_t upper_of(char32_t code);
char32_t lower_of(char32_t code);

// Two letters are equal ignoring case when the lower case of their upper
// case is the same: this is that key. It takes in final sigma, long s and
// the Kelvin sign. ASCII letters give their lower case.
char32_t fold_of(char32_t code);
inline char32_t fold_of_letter(const char* p, const char* end, std::size_t& length) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
        length = 1;
        return (c >= 'A' && c <= 'Z') ? c + 32u : c;
    }
    const Letter l = decode_letter(p, end);
    length = l.length;
    return fold_of(l.code);
}

// The letters whose fold_of is key (the key itself among them when it is
// one of them), at most kMaxCaseClass of them. The number written to out.
inline constexpr std::size_t kMaxCaseClass = 8;
std::size_t case_class(char32_t key, char32_t* out);

// Whether the byte is ASCII and every letter of its case class is too: a
// search that takes a-z as A-Z then finds its letters (long s folds with s,
// the Kelvin sign with k, dotless i and dotted I with i: those do not).
bool folds_as_one_byte(char c);

// Display columns: bytes below 0x80 take one (tabs and control bytes too),
// as do invalid letters; a wide character takes two, a combining mark none
// (utf8proc's widths). The commonest blocks are known here without a
// look-up: the Latin, Greek and Cyrillic letters, CJK, Hangul and the
// emoticons.
int width_of_other(char32_t code);
inline int width_of(char32_t code) {
    if (code < 0x80 || !is_valid_code(code)) return 1;
    if ((code >= 0xA0 && code < 0x300) || (code >= 0x370 && code < 0x483) || (code >= 0x1E00 && code < 0x200B)) {
        return 1;
    }
    if ((code >= 0x4E00 && code < 0xA48D) || (code >= 0xAC00 && code < 0xD7A4) || (code >= 0x3250 && code < 0x4DC0) ||
        (code >= 0x1F5FB && code < 0x1F650)) {
        return 2;
    }
    return width_of_other(code);
}

// Text with each letter put in its upper (or lower) case, to out, which has
// room for 2 * n bytes; the number of bytes written. A case can change a
// letter's length in bytes, by one at most.
std::size_t change_case_letters(const char* in, std::size_t n, bool upper, char* out);

// The text with each letter replaced by its fold_of, to out, which has room
// for 2 * n bytes; the number written. Two texts are equal ignoring case
// exactly when their folded forms are equal byte for byte.
std::size_t fold_letters(const char* in, std::size_t n, char* out);

// The display columns of the text.
std::size_t text_columns(std::string_view s);

// The end of the longest run of letters from the start of s that takes at
// most columns columns, and at least one letter when s is not empty; the
// columns it takes in taken.
std::size_t fit_columns(std::string_view s, std::size_t columns, std::size_t& taken);

}  // namespace vx
