// UTF-8 letters: the locale's codeset, decoding forwards and backwards
// against utf8proc's validation, the case data against every code point,
// widths, and the search that ignores case against a letter-by-letter
// definition on random text.
#include <gtest/gtest.h>

#include <utf8proc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/utf8.h"
#include "base/utf8_search.h"
#include "letter_definitions.h"

namespace vx {
namespace {

TEST(Utf8, LettersOfTheLocaleName) {
    struct Case {
        const char* name;
        Letters letters;
    };
    const Case cases[] = {
        {"C.UTF-8", Letters::utf8},        {"en_US.UTF-8", Letters::utf8},  {"de_DE.utf8@euro", Letters::utf8},
        {"en_US.Utf-8", Letters::utf8},    {"fr_FR.UTF8", Letters::utf8},   {"C", Letters::bytes},
        {"POSIX", Letters::bytes},         {"", Letters::bytes},            {"en_US.ISO-8859-1", Letters::bytes},
        {"de_DE@euro.UTF-8", Letters::bytes},  // the codeset comes before the modifier
        {"UTF-8", Letters::bytes},         {"en_US.UTF-16", Letters::bytes}, {"en_US.utf-8x", Letters::bytes},
    };
    for (const Case& c : cases) EXPECT_EQ(letters_of_locale(c.name), c.letters) << c.name;
}

struct Random {
    unsigned seed;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; }
};

// Bytes that make every kind of sequence and every way to break one.
std::string random_bytes(Random& next, std::size_t n) {
    static const unsigned char kBytes[] = {'a', 'Z', ' ', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                           0xC3, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(kBytes[next() % sizeof kBytes]);
    return s;
}

// Decoding forwards gives utf8proc's letters (a byte it rejects is a letter
// of its own), and from every boundary backwards the same boundaries.
TEST(Utf8, DecodingAgreesWithUtf8procBothWays) {
    Random next{7};
    for (int round = 0; round < 3000; ++round) {
        const std::string s = random_bytes(next, next() % 24);
        const char* const begin = s.data();
        const char* const end = begin + s.size();
        std::vector<const char*> boundaries;
        for (const char* p = begin; p < end;) {
            boundaries.push_back(p);
            utf8proc_int32_t code = 0;
            const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(p), end - p, &code);
            const Letter l = decode_letter(p, end);
            if (n > 0) {
                EXPECT_EQ(l.code, static_cast<char32_t>(code)) << "round " << round;
                EXPECT_EQ(l.length, static_cast<std::size_t>(n)) << "round " << round;
            } else {
                EXPECT_EQ(l.code, kInvalidBase + static_cast<unsigned char>(*p)) << "round " << round;
                EXPECT_EQ(l.length, 1u) << "round " << round;
            }
            p += l.length;
        }
        boundaries.push_back(end);
        for (std::size_t i = boundaries.size() - 1; i > 0; --i) {
            EXPECT_EQ(letter_start_before(begin, boundaries[i]), boundaries[i - 1]) << "round " << round;
        }
        std::size_t b = 0;
        for (const char* p = begin; p <= end; ++p) {
            const bool is_boundary = b < boundaries.size() && boundaries[b] == p;
            EXPECT_EQ(is_letter_boundary(begin, p, end), is_boundary) << "round " << round << " at " << (p - begin);
            if (is_boundary) ++b;
        }
    }
}

TEST(Utf8, EncodingIsTheInverseOfDecoding) {
    for (char32_t c : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu, kInvalidBase + 0xFFu}) {
        char buf[4];
        const std::size_t n = encode_letter(c, buf);
        const Letter l = decode_letter(buf, buf + n);
        EXPECT_EQ(l.code, c);
        EXPECT_EQ(l.length, n);
    }
}

std::string code_name(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

TEST(Utf8, SimpleCaseMappings) {
    struct Case {
        char32_t code, upper, lower, fold;
    };
    const Case cases[] = {
        {U'a', U'A', U'a', U'a'},          {U'Z', U'Z', U'z', U'z'},          {U'é', U'É', U'é', U'é'},
        {U'É', U'É', U'é', U'é'},          {U'ß', U'ß', U'ß', U'ß'},          {U'ẞ', U'ẞ', U'ß', U'ß'},
        {U'ς', U'Σ', U'ς', U'σ'},          {U'σ', U'Σ', U'σ', U'σ'},          {U'ſ', U'S', U'ſ', U's'},
        {U'\u212A', U'\u212A', U'k', U'k'}, {U'ı', U'I', U'ı', U'i'},          {U'İ', U'İ', U'i', U'i'},
        {U'中', U'中', U'中', U'中'},       {U'😀', U'😀', U'😀', U'😀'},       {U'ǅ', U'Ǆ', U'ǆ', U'ǆ'},
        {kInvalidBase + 0xC3, kInvalidBase + 0xC3, kInvalidBase + 0xC3, kInvalidBase + 0xC3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(upper_of(c.code), c.upper) << code_name(c.code);
        EXPECT_EQ(lower_of(c.code), c.lower) << code_name(c.code);
        EXPECT_EQ(fold_of(c.code), c.fold) << code_name(c.code);
    }
}

// Every code point is in the case class of its key, and a class holds only
// letters of that key: the list of irregular folds is complete. The key is
// the lower case of the upper case (its tables and the blocks it takes to
// be without case hold). A case change makes a letter at most one byte
// longer (the buffers of the case operations rely on it).
TEST(Utf8, CaseClassesCoverEveryCodePoint) {
    auto length = [](char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; };
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        const char32_t key = fold_of(c);
        ASSERT_EQ(key, lower_of(upper_of(c))) << code_name(c);
        char32_t forms[kMaxCaseClass];
        const std::size_t n = case_class(key, forms);
        bool found = false;
        for (std::size_t i = 0; i < n; ++i) {
            found = found || forms[i] == c;
            ASSERT_EQ(fold_of(forms[i]), key) << code_name(c);
        }
        ASSERT_TRUE(found) << code_name(c) << " is missing from the class of " << code_name(key);
        ASSERT_EQ(fold_of(key), key) << code_name(c);
        ASSERT_LE(length(upper_of(c)), length(c) + 1) << code_name(c);
        ASSERT_LE(length(lower_of(c)), length(c) + 1) << code_name(c);
        ASSERT_LE(length(key), length(c) + 1) << code_name(c);
    }
}

TEST(Utf8, WidthsAreUtf8procsForEveryCodePoint) {
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        ASSERT_EQ(width_of(c), utf8proc_charwidth(static_cast<utf8proc_int32_t>(c))) << code_name(c);
    }
}

TEST(Utf8, ColumnsOfLetters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t columns;
    };
    const Case cases[] = {
        {"ASCII, tab and control bytes", "a\tb\x01", 4},
        {"accented", "éçà", 3},
        {"combining accent takes none", "e\xcc\x81", 1},
        {"wide", "中文", 4},
        {"emoji", "😀", 2},
        {"invalid bytes take one each", "\x80\xff\xc3", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(text_columns(c.text), c.columns) << c.name;

    struct Fit {
        const char* name;
        std::string text;
        std::size_t columns, end, taken;
    };
    const Fit fits[] = {
        {"ASCII", "abcdef", 4, 4, 4},
        {"a wide letter that does not fit stays out", "a中b", 2, 1, 1},
        {"a wide letter alone goes in", "中文", 1, 3, 2},
        {"a combining mark stays with its letter", "ae\xcc\x81x", 2, 4, 2},
        {"everything fits", "é", 5, 2, 1},
        {"empty", "", 3, 0, 0},
    };
    for (const Fit& f : fits) {
        std::size_t taken = 0;
        EXPECT_EQ(fit_columns(f.text, f.columns, taken), f.end) << f.name;
        EXPECT_EQ(taken, f.taken) << f.name;
    }
}

// The columns of a text and the letters that fit in a width, one letter at
// a time by width_of: what the runs of many bytes at once must agree with.
std::size_t columns_definition(std::string_view s) {
    std::size_t columns = 0;
    const char* const end = s.data() + s.size();
    for (const char* p = s.data(); p < end;) {
        const Letter l = decode_letter(p, end);
        columns += static_cast<std::size_t>(width_of(l.code));
        p += l.length;
    }
    return columns;
}

std::size_t fit_definition(std::string_view s, std::size_t columns, std::size_t& taken) {
    const char* const end = s.data() + s.size();
    const char* p = s.data();
    taken = 0;
    while (p < end) {
        const Letter l = decode_letter(p, end);
        const std::size_t w = static_cast<std::size_t>(width_of(l.code));
        if (taken + w > columns && p != s.data() && w != 0) break;
        taken += w;
        p += l.length;
    }
    return static_cast<std::size_t>(p - s.data());
}

// Every code point, sixteen at a time at shifting places in a long text,
// and random texts of letters of every length and width cut at every
// width.
TEST(Utf8, ColumnsOfLongTexts) {
    std::string group;
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        char bytes[4];
        group.append(bytes, encode_letter(c, bytes));
        if (c % 16 != 15) continue;
        const std::string text = std::string(c / 16 % 23, 'x') + group + std::string(20, 'y');
        ASSERT_EQ(text_columns(text), columns_definition(text)) << code_name(c);
        group.clear();
    }
    static const char* const kLetters[] = {"a", " ", "é", "ß", "α", "Ж", "中", "東", "\xe4\xb7\x80", "😀", "e\xcc\x81",
                                           "\x80", "\xc3", "\xe4\xb8", "\xff", "\t", "ὀ", "\xc2\x85", "ḁ",
                                           "\xe1\xb7\xbf", "🙏", "\xf0\x9f\x99\x90", "\xf0\x9f\x98"};
    Random next{808};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const std::size_t alphabet = 1 + next() % std::size(kLetters);
        for (std::size_t n = next() % 120; n > 0; --n) text += kLetters[next() % alphabet];
        ASSERT_EQ(text_columns(text), columns_definition(text)) << text;
        const std::size_t columns = next() % 60;
        std::size_t taken = 0, want_taken = 0;
        const std::size_t end = fit_columns(text, columns, taken);
        ASSERT_EQ(end, fit_definition(text, columns, want_taken)) << columns << " columns of " << text;
        ASSERT_EQ(taken, want_taken) << columns << " columns of " << text;
    }
    // Long texts of the letters that are counted many bytes at a time, now
    // and then one that is not, cut at every width: the cut falls inside
    // runs of every length, at wide letters and at letters that run past a
    // run's end.
    static const char* const kPlain[] = {"a", " ", "é", "α", "Ж", "ὀ", "中", "東", "😀", "🙏", "ḁ"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t alphabet = 1 + next() % std::size(kPlain);
        for (std::size_t n = next() % 200; n > 0; --n) {
            text += next() % 97 == 0 ? kLetters[next() % std::size(kLetters)] : kPlain[next() % alphabet];
        }
        ASSERT_EQ(text_columns(text), columns_definition(text)) << text;
        for (std::size_t columns = 0; columns < 130; columns += 1 + next() % 3) {
            std::size_t taken = 0, want_taken = 0;
            const std::size_t end = fit_columns(text, columns, taken);
            ASSERT_EQ(end, fit_definition(text, columns, want_taken)) << columns << " columns of " << text;
            ASSERT_EQ(taken, want_taken) << columns << " columns of " << text;
        }
    }
}

// The fold that stops at high bytes and the word test of a line's first
// bytes, for every length to past a few wide strides and a high byte at
// every place (or none): the bytes before the fold's stop are folded and
// ASCII, the others as they were, and it stops at most 63 bytes before the
// first high byte; the word test holds for the lengths up to that byte.
TEST(Utf8, AsciiPrefixesAtEveryLengthAndPlace) {
    for (std::size_t n = 0; n <= 150; ++n) {
        for (std::size_t high = 0; high <= n; ++high) {
            std::string text;
            for (std::size_t i = 0; i < n; ++i) text.push_back("aZq\nM{`@"[i % 8]);
            if (high < n) text[high] = static_cast<char>(0xC3);
            for (bool upper : {true, false}) {
                std::string folded = text;
                const std::size_t stop = case_fold_ascii_prefix(folded.data(), n, upper);
                ASSERT_LE(stop, high) << n << " " << high;
                ASSERT_LT(high - stop, std::size_t{64}) << n << " " << high;
                std::string expected = text;
                case_fold(expected.data(), stop, upper);
                ASSERT_EQ(folded, expected) << n << " " << high << " " << upper;
            }
            for (std::size_t k = 0; k <= n; ++k) {
                ASSERT_EQ(ascii_within(text.data(), k, n), k <= high) << n << " " << high << " " << k;
            }
        }
    }
}

TEST(Utf8, CaseOfText) {
    struct Case {
        const char* name;
        std::string text, upper, lower;
    };
    const Case cases[] = {
        {"sharp s keeps its case", "straße éçà", "STRAßE ÉÇÀ", "straße éçà"},
        {"Greek with final sigma", "Σίσυφος", "ΣΊΣΥΦΟΣ", "σίσυφος"},
        {"a letter that changes its length", "\u023A\u2C65", "\u023A\u023A", "\u2C65\u2C65"},
        {"invalid bytes pass unchanged", "a\x80\xc3z\xff", "A\x80\xc3Z\xff", "a\x80\xc3z\xff"},
        {"cut-off sequence at the end", "b\xe4\xb8", "B\xe4\xb8", "b\xe4\xb8"},
    };
    for (const Case& c : cases) {
        std::string out(2 * c.text.size(), '\0');
        out.resize(change_case_letters(c.text.data(), c.text.size(), true, out.data()));
        EXPECT_EQ(out, c.upper) << c.name;
        out.assign(2 * c.text.size(), '\0');
        out.resize(change_case_letters(c.text.data(), c.text.size(), false, out.data()));
        EXPECT_EQ(out, c.lower) << c.name;
    }
}

std::string describe(std::string_view text, Found f) {
    if (!f) return "none";
    return std::to_string(f.at - text.data()) + "+" + std::to_string(f.length);
}

TEST(FoldedSearch, Cases) {
    struct Case {
        const char* name;
        std::string text, pattern;
        int at;  // -1: none
        std::size_t length;
    };
    const Case cases[] = {
        {"accented letters in either case", "xx STRASSE Éçà", "éÇÀ", 11, 6},
        {"final sigma is sigma", "ΟΔΟΣ", "οδος", 0, 8},
        {"and the other way", "οδος", "ΟΔΟΣ", 0, 8},
        {"long s is s: the match is as long as the text", "aſb", "SB", 1, 3},
        {"the Kelvin sign is k", "5 \u212A", "k", 2, 3},
        {"k finds the Kelvin sign in ASCII-free text", "é\u212A", "K", 2, 3},
        {"dotless i and dotted I fold to i", "\u0131\u0130", "II", 0, 4},
        {"sharp s and capital sharp s", "STRAẞE", "straße", 0, 8},
        {"sharp s is not ss", "strasse", "straße", -1, 0},
        {"CJK run", "東京都と京都", "京都", 3, 6},
        {"emoji", "a😀b", "😀B", 1, 5},
        {"an invalid byte matches itself only", "\xc3\xa9 \xa9", "\xa9", 3, 1},
        {"nor inside a letter", "\xc3\xa9", "\xa9", -1, 0},
        {"a cut-off sequence is bytes of their own", "a\xe4\xb8 \xe4\xb8\xad", "\xe4\xb8 ", 1, 3},
        {"ASCII text, pattern that folds to ASCII", "the KELVIN", "\u212Aelvin", 4, 6},
        {"ASCII text, pattern that cannot occur in it", "the SEA", "sé", -1, 0},
        {"first of several", "ÀàÀ", "àÀ", 0, 4},
        {"not at all", "éléphant", "ÉLAN", -1, 0},
        {"empty pattern", "abc", "", -1, 0},
    };
    for (const Case& c : cases) {
        const FoldedSearch search(c.pattern);
        const Found f = search.find(c.text.data(), c.text.size());
        if (c.at < 0) {
            EXPECT_FALSE(f) << c.name << ": " << describe(c.text, f);
        } else {
            EXPECT_EQ(describe(c.text, f), std::to_string(c.at) + "+" + std::to_string(c.length)) << c.name;
        }
        EXPECT_EQ(describe(c.text, search.find_letters(c.text.data(), c.text.size())), describe(c.text, f)) << c.name;
    }
}

// Random text of letters that fold together, long enough for the windows
// to grow and for patterns of common letters to fall back to the linear
// search, against the definition.
TEST(FoldedSearch, AgreesWithTheDefinition) {
    Random next{31};
    for (int round = 0; round < 4000; ++round) {
        const std::size_t alphabet = 2 + next() % (std::size(fake::kFoldingLetters) - 1);
        const std::string text = fake::random_folding_text(next, alphabet);
        const std::string pattern = fake::random_folding_pattern(next, text, alphabet);
        const FoldedSearch search(pattern);
        const Found want = fake::folded_find_definition(text, pattern);
        EXPECT_EQ(describe(text, search.find(text.data(), text.size())), describe(text, want))
            << "round " << round << " pattern '" << pattern << "'";
    }
}

TEST(FoldedSearch, PatternsThatKeepFailingAreSearchedLinearly) {
    // Every position is a candidate for the anchor (the first B) that fails
    // late, and the match is at the end.
    const std::string text = std::string(200000, 'b') + "c";
    const std::string pattern = std::string(300, 'B') + "C";
    const FoldedSearch search(pattern);
    const Found f = search.find_letters(text.data(), text.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(static_cast<std::size_t>(f.at - text.data()), text.size() - 301);
    EXPECT_EQ(f.length, 301u);
}

}  // namespace
}  // namespace vx
