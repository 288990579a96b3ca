// The per-line operations in UTF-8 letters: the letter gaps, reversal and
// -A on the letters that matter, the case change over blocks against the
// same change line by line, and ? and * over letters against their
// definition.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/list.h"
#include "base/utf8.h"
#include "letter_definitions.h"
#include "options/range_list.h"
#include "text/utf8_lines.h"
#include "text/wild_match.h"

namespace vx {
namespace {

struct Random {
    unsigned seed;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; }
};

const char* const kLetters[] = {"a", "Z", " ", "\n", "é", "É", "中", "😀", "ὀ", "ß", "\xc8\xba", "e\xcc\x81",
                                "\x80", "\xff", "\xe4\xb8", "ſ"};

std::string random_letters(Random& next, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += kLetters[next() % std::size(kLetters)];
    return s;
}

List gap_list(std::initializer_list<std::pair<int, int>> gaps) {
    List l;
    for (auto [first, last] : gaps) {
        ListNode n = make_node("", 'l');
        n.value = static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(last)) << 16) |
                                            static_cast<std::uint16_t>(first));
        l.push_back(std::move(n));
    }
    return l;
}

TEST(Utf8Lines, LetterGaps) {
    struct Case {
        const char* name;
        std::string line;
        std::initializer_list<std::pair<int, int>> gaps;
        std::string expected;
        std::size_t removed;
    };
    const Case cases[] = {
        {"letters 2 to 3 of accented text", "àéîõ\n", {{0, 0}, {3, -1}}, "éî\n", 4},
        {"ASCII before the positions named: the byte way", "abcdé\n", {{0, 0}, {3, -1}}, "bc\n", 4},
        {"out of order", "αβγδ\n", {{2, 2}, {0, 0}}, "βδ\n", 4},
        {"overlapping", "中文字中\n", {{1, 2}, {0, 1}}, "中\n", 9},
        {"past the end", "éé\n", {{5, 9}}, "éé\n", 0},
        {"invalid bytes count one each", "\x80\xff\xe4\xb8z", {{0, 2}}, "\xb8z", 3},
    };
    for (const Case& c : cases) {
        Text line = to_text(c.line);
        TextScratch scratch;
        const List gaps = gap_list(c.gaps);
        EXPECT_EQ(remove_letter_gaps(line, gaps, letter_gaps_reach(gaps), scratch), c.removed) << c.name;
        EXPECT_EQ(std::string(line), c.expected) << c.name;
    }
}

TEST(Utf8Lines, ReversalAndEachLetter) {
    struct Case {
        const char* name;
        std::string line, reversed, affixed;  // -A with the text "<"
    };
    const std::string a14(14, 'a'), a15(15, 'a'), a62(62, 'a');
    std::string each_a14, each_a15, each_a62;
    for (int i = 0; i < 14; ++i) each_a14 += "<a";
    each_a15 = each_a14 + "<a";
    for (int i = 0; i < 62; ++i) each_a62 += "<a";
    const Case cases[] = {
        {"accented, the line feed stays last", "abé\n", "éba\n", "<a<b<é\n"},
        {"four bytes", "😀x", "x😀", "<😀<x"},
        {"cut-off sequence and a lone byte", "\xe4\xb8z\xff", "\xffz\xb8\xe4", "<\xe4<\xb8<z<\xff"},
        {"empty", "", "", ""},
        {"empty, a line feed alone", "\n", "\n", "\n"},
        // Sixteen or sixty-four bytes are reversed at a time: letters
        // across and at the end of such a run.
        {"a letter across two runs", a15 + "é\n", "é" + a15 + "\n", each_a15 + "<é\n"},
        {"a letter across two runs ends the text", a14 + "中", "中" + a14, each_a14 + "<中"},
        {"a sequence cut by the end of a run", a15 + "\xc3", "\xc3" + a15, each_a15 + "<\xc3"},
        {"four bytes across runs of sixty-four", a62 + "😀\n", "😀" + a62 + "\n", each_a62 + "<😀\n"},
    };
    std::string scratch_letters;
    for (const Case& c : cases) {
        for (const bool wide : {true, false}) {
            Text r = to_text(c.line);
            reverse_letters(r, scratch_letters, wide);
            EXPECT_EQ(std::string(r), c.reversed) << c.name << " wide " << wide;
        }
        Text a = to_text(c.line);
        TextScratch scratch;
        affix_each_letter(a, "<", scratch);
        EXPECT_EQ(std::string(a), c.affixed) << c.name;
    }
}

// Long lines of letters of every length, mostly of ASCII and of two or
// three bytes (reversed many bytes at once), with or without a line feed,
// against their letters taken one by one and put in reverse order: among
// them bytes of their own, cut sequences and the letters whose second byte
// is bounded (E0, ED, a surrogate that is none, F0 and F4, and overlong or
// too high forms that are none), both ways the processor may take.
TEST(Utf8Lines, ReversalOfLongLines) {
    static const char* const kMostlyTwo[] = {"a", " ", "é", "σ", "中", "ß", "\xc3", "\x80", "\xdf\xbf", "ὀ", "\xe4\xb8",
                                             "😀", "\xe0\xa4\x85", "\xed\x9f\xbf", "\xed\xa0\x80", "\xe4z",
                                             "\xe0\x9f\xbf", "\xf0\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf",
                                             "\xf4\x90\x80\x80", "\xf0\x9f\x98", "\xf5\x80"};
    Random next{91};
    std::string scratch;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t alphabet = next() % 2 ? 5 : std::size(kMostlyTwo);
        std::string line;
        for (std::size_t n = next() % 90; n > 0; --n) line += kMostlyTwo[next() % alphabet];
        std::string want;
        for (const char* p = line.data(), *end = p + line.size(); p < end;) {
            const std::size_t length = letter_length(p, end);
            want.insert(0, p, length);
            p += length;
        }
        const bool feed = next() % 2;
        for (const bool wide : {true, false}) {
            Text got = to_text(line + (feed ? "\n" : ""));
            reverse_letters(got, scratch, wide);
            ASSERT_EQ(std::string(got), want + (feed ? "\n" : "")) << "round " << round << " wide " << wide;
        }
    }
}

// The prepared case change (its tables, the lead bytes it looks at, the
// blocks of four-byte letters it takes to have a case) against the
// letter-by-letter one, for every code point: alone between two letters
// that keep their length, where the last bytes of a line are changed, and
// sixteen at a time at shifting places in lines long enough for the
// change of many bytes at once, alone and with a letter of three bytes.
TEST(Utf8Lines, PreparedCaseAgreesOnEveryCodePoint) {
    auto expect_same = [](std::string line, const CaseMapper& mapper, char32_t c) {
        std::string want(2 * line.size(), '\0');
        want.resize(change_case_letters(line.data(), line.size(), mapper.upper(), want.data()));
        std::string buffer;
        change_case(line, mapper, buffer);
        ASSERT_EQ(line, want) << std::hex << static_cast<unsigned>(c) << (mapper.upper() ? " upper" : " lower");
    };
    for (bool wide : {true, false}) {
        for (bool upper : {true, false}) {
            const CaseMapper mapper(upper, wide);
            std::string group;
            for (char32_t c = 0x80; c < 0x110000; ++c) {
                if (c >= 0xD800 && c < 0xE000) continue;
                char bytes[4];
                const std::string letter(bytes, encode_letter(c, bytes));
                expect_same("\xce\xb1" + letter + "\xce\xb1", mapper, c);
                group += letter + (c % 3 == 0 ? "a" : "\xce\xb1");
                if (c % 16 == 15) {
                    const std::string pad(c / 16 % 61, 'x');
                    expect_same(pad + group + std::string(70, 'y'), mapper, c);
                    expect_same(pad + "\xe1\xbd\x80" + group + "\xe1\xbd\x80" + std::string(70, 'y'), mapper, c);
                    group.clear();
                }
            }
        }
    }
}

// The prepared case change against the letter-by-letter one on lines that
// mix the scripts of every table, letters of every length, invalid bytes,
// and now and then a letter that stops the change of many bytes at once (a
// case of another length, a case with a far lead, a lead of no table, a
// letter of four bytes with a case), at every place a line can put them.
TEST(Utf8Lines, PreparedCaseAgreesOnMixedScripts) {
    const std::vector<std::vector<std::string>> common = {
        {"a", "Q", " ", "\n", "1", "é", "À", "ß", "×", "œ", "Ŀ", "ŀ", "ā"},
        {"ά", "ς", "Σ", "ϐ", "ΐ", "ω", "ж", "Ж", "ѐ", "Ѐ", "ӂ", "\xd7\x81"},
        {"中", "ὀ", "Ὀ", "ᾳ", "Ⓐ", "ⓐ", "Ω", "Ꙁ", "Ａ", "ａ", "😀", "\xf0\xa0\x80\x80"},
        {"\x80", "\xff", "\xe4\xb8", "\xc3"},
    };
    const std::vector<std::string> rare = {"ſ", "ı", "İ", "ẞ", "\xe2\x84\xaa", "µ", "ÿ", "Ÿ", "\xf0\x90\x90\x80", "ա"};
    Random next{20261226};
    std::string buffer;
    for (int n = 0; n < 3000; ++n) {
        const unsigned rare_in = n % 3 == 0 ? 0 : n % 3 == 1 ? 200 : 20;
        std::string line;
        for (std::size_t count = next() % 400; count > 0; --count) {
            const std::vector<std::string>& kind = common[next() % common.size()];
            line += rare_in != 0 && next() % rare_in == 0 ? rare[next() % rare.size()] : kind[next() % kind.size()];
        }
        for (bool upper : {true, false}) {
            std::string want(2 * line.size(), '\0');
            want.resize(change_case_letters(line.data(), line.size(), upper, want.data()));
            for (bool wide : {true, false}) {
                std::string got = line;
                change_case(got, CaseMapper(upper, wide), buffer);
                ASSERT_EQ(got, want) << "line " << n << (upper ? " upper" : " lower") << (wide ? " wide" : "");
            }
        }
    }
}

// The tables of the case change, the fold and the widths are made at their
// first use; several threads using them first at once (as the workers of
// one run do) each get what one thread alone gets.
TEST(Utf8Lines, TablesMadeAtFirstUseServeSeveralThreadsAtOnce) {
    std::string text;
    for (char32_t c = 0x80; c < 0x10000; c += c < 0x3000 ? 1 : 7) {
        if (c >= 0xD800 && c < 0xE000) continue;
        char bytes[4];
        text.append(bytes, encode_letter(c, bytes));
        text += c % 5 == 0 ? "a" : "";
    }
    constexpr int kThreads = 8;
    std::vector<std::string> upper(kThreads, text), lower(kThreads, text), folded(kThreads);
    std::vector<std::size_t> columns(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::string buffer;
                change_case(upper[t], CaseMapper(true), buffer);
                change_case(lower[t], CaseMapper(false), buffer);
                folded[t].resize(2 * text.size());
                folded[t].resize(fold_letters(text.data(), text.size(), folded[t].data()));
                columns[t] = text_columns(text);
            });
        }
    }
    std::string want_upper(2 * text.size(), '\0'), want_lower(2 * text.size(), '\0');
    want_upper.resize(change_case_letters(text.data(), text.size(), true, want_upper.data()));
    want_lower.resize(change_case_letters(text.data(), text.size(), false, want_lower.data()));
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(upper[t], want_upper) << "thread " << t;
        EXPECT_EQ(lower[t], want_lower) << "thread " << t;
        EXPECT_EQ(folded[t], folded[0]) << "thread " << t;
        EXPECT_EQ(columns[t], columns[0]) << "thread " << t;
    }
}

// The reader cuts a line longer than the width into pieces of width
// bytes; the pipeline changes the case of each piece. LetterCaseBlocks over
// blocks of any size, cut anywhere, must write the same, whether a byte
// map changed the ASCII letters first or it changes them itself. Every
// fourth round has text, blocks and width long enough for the passes of
// sixty-four bytes and where they stop; a fixed text has runs of 64 bytes
// with ASCII letters and no other letter that has a case.
TEST(Utf8Lines, CaseOverBlocksAgreesWithLineByLine) {
    Random next{77};
    const auto check = [&next](const std::string& text, std::size_t width, bool upper, std::size_t longest_block) {
        const std::string want = fake::case_line_by_line(text, width, upper);
        for (const bool ascii_too : {false, true}) {
            LetterCaseBlocks blocks(upper, width, ascii_too);
            std::string got;
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t n = std::min<std::size_t>(text.size() - i, 1 + next() % longest_block);
                std::string chunk = text.substr(i, n);
                if (!ascii_too) case_fold(chunk, upper);  // the byte map's part
                blocks.change(std::span<char>(chunk.data(), chunk.size()), [&got](std::string_view s) { got += s; });
                i += n;
            }
            blocks.finish([&got](std::string_view s) { got += s; });
            if (got != want) return testing::AssertionFailure() << "width " << width << ", ascii_too " << ascii_too;
        }
        return testing::AssertionSuccess();
    };
    std::string caseless;
    for (int i = 0; i < 40; ++i) caseless += "中aZ ";
    caseless += "é\n";
    for (const bool upper : {false, true}) EXPECT_TRUE(check(caseless + caseless, 1000, upper, 1000)) << upper;
    for (int round = 0; round < 2000; ++round) {
        const bool long_round = round % 4 == 3;
        const std::string text = random_letters(next, next() % (long_round ? 700 : 80));
        const std::size_t width = 1 + next() % (long_round ? 300 : 12);
        const bool upper = next() % 2;
        ASSERT_TRUE(check(text, width, upper, long_round ? 400 : 7)) << "round " << round;
    }
}

// ? is one letter, * any run of letters, against the definition over the
// letters of both.
bool wild_definition(const std::vector<std::string>& text, std::size_t t, const std::vector<std::string>& pattern,
                     std::size_t p) {
    if (p == pattern.size()) return t == text.size();
    if (pattern[p] == "*") {
        for (std::size_t i = t; i <= text.size(); ++i) {
            if (wild_definition(text, i, pattern, p + 1)) return true;
        }
        return false;
    }
    if (t == text.size()) return false;
    return (pattern[p] == "?" || pattern[p] == text[t]) && wild_definition(text, t + 1, pattern, p + 1);
}

TEST(Utf8Lines, WildMatchOverLetters) {
    static const char* const kPieces[] = {"a", "é", "中", "😀", "\xe4\xb8", "\x80", "?", "*"};
    Random next{5};
    for (int round = 0; round < 5000; ++round) {
        std::vector<std::string> text, pattern;
        std::string t, p;
        for (unsigned i = next() % 7; i > 0; --i) {
            text.push_back(kPieces[next() % 6]);
            t += text.back();
        }
        for (unsigned i = next() % 5; i > 0; --i) {
            pattern.push_back(kPieces[next() % 8]);
            p += pattern.back();
        }
        // The letters as decoding sees them: a cut-off sequence is two.
        auto letters_of = [](const std::string& s) {
            std::vector<std::string> out;
            for (const char* q = s.data(); q < s.data() + s.size();) {
                const std::size_t n = letter_length(q, s.data() + s.size());
                out.emplace_back(q, n);
                q += n;
            }
            return out;
        };
        ASSERT_EQ(wild_match(t, p, Letters::utf8), wild_definition(letters_of(t), 0, letters_of(p), 0))
            << "round " << round << ": '" << t << "' against '" << p << "'";
    }
}

}  // namespace
}  // namespace vx
