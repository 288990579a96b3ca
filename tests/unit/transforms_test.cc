// Line transforms: tabs, blank runs, trimming, reversal, the text before
// every character and the case folds.
#include <gtest/gtest.h>

#include <string>

#include "base/bytes.h"
#include "base/memory.h"
#include "text/transforms.h"
#include "text_printer.h"

namespace vx {
namespace {

TEST(Transforms, TabsAndBlankRuns) {
    struct Case {
        const char* name;
        std::string input;
        std::string tabs_expected;
        int tabs_result;
        std::string absorb_expected;
        int absorb_result;
    };
    // Each tab becomes exactly one blank, with no tab stops. The result tells whether the line
    // changed, not whether it got shorter: absorbing a lone "\t" gives " " and 1, while " x "
    // gives 0. A line feed splits a run, so "a  \n  b\n" keeps one blank on either side of it.
    const Case cases[] = {
        {"tabs only", "\t\t\t", "   ", 1, " ", 1},
        {"blank tab blank between letters", "a \t b", "a   b", 1, "a b", 1},
        {"lone tab", "\t", " ", 1, " ", 1},
        {"single blanks stay", "a b", "a b", 0, "a b", 0},
        {"a lone blank run of one", " x ", " x ", 0, " x ", 0},
        {"line feeds end a run", "a  \n  b\n", "a  \n  b\n", 0, "a \n b\n", 1},
        {"line feed is no blank", "a\n\nb", "a\n\nb", 0, "a\n\nb", 0},
        {"run at the end", "ab   \n", "ab   \n", 0, "ab \n", 1},
        {"high bytes are no blanks", "\xa0\xa0 \xff", "\xa0\xa0 \xff", 0, "\xa0\xa0 \xff", 0},
        {"empty line", "", "", 0, "", 0},
    };
    for (const Case& c : cases) {
        Text t = to_text(c.input);
        EXPECT_EQ(tabs_to_blanks(t), c.tabs_result) << c.name;
        EXPECT_EQ(std::string(t), c.tabs_expected) << c.name;
        // The absorb check needs its own copy, since tabs_to_blanks has already changed t in place
        // and left no tabs to absorb.
        Text a = to_text(c.input);
        EXPECT_EQ(absorb_blanks(a), c.absorb_result) << c.name;
        EXPECT_EQ(std::string(a), c.absorb_expected) << c.name;
    }
}

TEST(Transforms, TrimBlanks) {
    struct Case {
        const char* name;
        std::string input;
        TrimKind kind;
        std::string expected;
    };
    // Trailing blanks are sought in front of the final line feeds, which stay. In "ab\n \n" only
    // the last line feed is that tail: the blank before it goes and the inner line feed stops the
    // trimming, leaving "ab\n\n".
    const Case cases[] = {
        {"leading", "  ab  \n", trim_leading, "ab  \n"},
        {"trailing keeps the line feed", "  ab  \n", trim_trailing, "  ab\n"},
        {"both", "  ab  \n", trim_both, "ab\n"},
        {"tabs are blanks", "\t ab\t \n", trim_both, "ab\n"},
        {"only the final line feeds are the tail", "ab\n \n", trim_both, "ab\n\n"},
        {"several line feeds at the end stay", "ab \n\n", trim_trailing, "ab\n\n"},
        {"blanks and a line feed become the line feed", "   \n", trim_both, "\n"},
        {"blanks and a line feed, trailing kind", "   \n", trim_trailing, "\n"},
        {"blanks and a line feed, leading kind", "   \n", trim_leading, "\n"},
        {"no line feed", "  ab  ", trim_both, "ab"},
        {"only blanks", "    ", trim_both, ""},
        {"only line feeds", "\n\n", trim_both, "\n\n"},
        {"leading kind leaves blanks before the line feed", " a \n", trim_leading, "a \n"},
        {"nothing to remove", "ab\n", trim_both, "ab\n"},
        {"inner blanks stay", " a  b ", trim_both, "a  b"},
        {"empty line", "", trim_both, ""},
    };
    for (const Case& c : cases) {
        Text t = to_text(c.input);
        // The return value is the number of bytes removed: "  ab  \n" has 7 and trims on both
        // sides to "ab\n" with 3, so 4 is expected. No expected text is longer than its input, so
        // the unsigned difference cannot wrap.
        EXPECT_EQ(trim_blanks(t, c.kind), c.input.size() - c.expected.size()) << c.name;
        EXPECT_EQ(std::string(t), c.expected) << c.name;
    }
}

TEST(Transforms, ReverseLine) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // At most one final line feed is held back while the rest is reversed: for "ab\n\n" the part
    // "ab\n" turns into "\nba", and the held line feed follows it.
    const Case cases[] = {
        {"abc\n", "cba\n"},
        {"abc", "cba"},
        {"a\nb\n", "b\na\n"},        // inner line feeds are reversed with the text
        {"ab\n\n", "\nba\n"},        // only one final line feed stays last
        {"\n", "\n"},
        {"x", "x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Text t = to_text(c.input);
        reverse_line(t);
        EXPECT_EQ(std::string(t), c.expected) << c.input;
    }
}

TEST(Transforms, AffixEachChar) {
    // Kept as a string of its own, the byte can be followed by any letter. In a single literal,
    // "\xffa" would take the 'a' as another hex digit.
    const std::string ff = "\xff";
    struct Case {
        const char* name;
        std::string line;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"plain text", "ab\n", "<", "<a<b\n"},
        {"no line feed", "ab", "<", "<a<b"},
        {"joined texts act as one", "ab", "xy", "xyaxyb"},
        {"line feeds at the end become one", "ab\n\n\n", "-", "-a-b\n"},
        {"placeholder replaced in each copy", "ab", ff + "?[?]", "[a]a[b]b"},
        {"placeholder with a line feed", "ab\n", ff + "?[?]", "[a]a[b]b\n"},
        {"placeholder absent from the text", "ab", ff + "?<>", "<>a<>b"},
        {"placeholder only", "ab", ff + "?", "ab"},
        {"placeholder text empty", "ab", ff + "??", "aabb"},
        {"lone 255 is an ordinary text", "ab", ff, ff + "a" + ff + "b"},
        {"255 not first is ordinary", "ab", "x" + ff + "?", "x" + ff + "?ax" + ff + "?b"},
        {"inner line feed gets its group", "a\nb", "<", "<a<\n<b"},
        {"inner line feed replaces the placeholder too", "a\nb\n", ff + "?(?)", "(a)a(\n)\n(b)b\n"},
        {"high bytes in the line", "\xe9", "<", "<\xe9"},
        {"empty text", "ab\n\n", "", "ab\n"},
        {"empty line", "", "<", ""},
        {"line of a line feed", "\n", "<", "\n"},
    };
    for (const Case& c : cases) {
        Text t = to_text(c.line);
        // The result is 1 in every row, even where the line comes back unchanged, so it cannot
        // serve as a sign of change.
        EXPECT_EQ(affix_each_char(t, c.text), 1) << c.name;
        EXPECT_EQ(std::string(t), c.expected) << c.name;
    }
}

// -t1 and -t2: only a-z and A-Z change; bytes 128-255 never do.
TEST(Transforms, CaseFolds) {
    // Zero is left out, so byte value b sits at index b - 1, which the checks below rely on.
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    Text upper = to_text(all);
    Text lower = to_text(all);
    case_fold(upper, true);
    case_fold(lower, false);
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // The ranges are tested on the int b and not on c, as a plain char may be signed and hold
        // 128 to 255 as negative values. Upper and lower case lie 32 apart in ASCII: 'a' is 97 and
        // 'A' is 65.
        const char u = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
        const char l = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
        EXPECT_EQ(upper[b - 1], u) << b;
        EXPECT_EQ(lower[b - 1], l) << b;
    }
}

}  // namespace
}  // namespace vx
