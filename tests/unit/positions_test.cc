// Cutting by position: letter and word gaps, the piece between delimiters,
// and the comparison of two lines on chosen words for -y.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/list.h"
#include "base/memory.h"
#include "text/positions.h"
#include "text_printer.h"

namespace vx {
namespace {

// The working buffers the operations reuse, as the pipeline keeps them.
TextScratch scratch;

using Gaps = std::vector<std::pair<int, int>>;

// Builds gaps from pairs of first and last, both counted from 0 and both inclusive, with -1 as
// last for a gap that runs to the end. The pairs keep their order, because several cases depend on
// gaps that overlap or come out of order.
List gap_list(const Gaps& gaps) {
    List l;
    for (const auto& [first, last] : gaps) {
        // The ends are narrowed to 16 bits, so a case must keep its positions within -32768 to
        // 32767.
        l.push_back(make_range(static_cast<std::int16_t>(first), static_cast<std::int16_t>(last)));
    }
    return l;
}

// Turns the items into text nodes under one key, in the order given; cut_between_pairs matches
// left and right delimiters by that order.
List strings(std::initializer_list<const char*> items, char key) {
    List l;
    for (const char* t : items) l.push_back(make_node(t, key));
    return l;
}

// Shared by the character and the word tests: a gap counts characters in RemoveGaps and words in
// RemoveWordGaps. The expected text also yields the expected return value, as the line's size less
// its own.
struct GapCase {
    const char* name;
    Gaps gaps;
    std::string line;
    std::string expected;
};

TEST(Positions, RemoveGaps) {
    // Positions refer to the line as it was before any cutting. With {4,4} and then {0,0}, "abcde"
    // loses e and a and leaves "bcd", whatever the order. In the first case {0,1} takes "ab" and
    // {5,-1} takes "fghij", while the closing line feed is outside the count and stays.
    const GapCase cases[] = {
        {"-l3 -L5", {{0, 1}, {5, -1}}, "abcdefghij\n", "cde\n"},
        {"-L2 on a line of two", {{2, -1}}, "ab\n", "ab\n"},
        {"-l20 on a line of ten", {{0, 18}}, "abcdefghij\n", "\n"},
        {"gap beyond the text", {{5, 9}}, "abc\n", "abc\n"},
        {"last beyond the text is cut short", {{1, 100}}, "abc\n", "a\n"},
        {"first beyond last marks nothing", {{5, 3}}, "abcdefgh", "abcdefgh"},
        {"negative first counts from 0", {{-3, 1}}, "abcd", "cd"},
        {"overlapping gaps in list order", {{1, 3}, {2, 5}}, "abcdefg", "ag"},
        {"gaps out of order", {{4, 4}, {0, 0}}, "abcde", "bcd"},
        {"all line feeds at the end stay", {{0, -1}}, "abc\n\n", "\n\n"},
        {"an inner line feed is a character", {{1, 1}}, "a\nbc\n", "abc\n"},
        {"no line feed", {{4, -1}}, "abcdef", "abcd"},
        {"line of line feeds only", {{0, -1}}, "\n", "\n"},
        {"empty line", {{0, -1}}, "", ""},
        {"no gaps", {}, "abc\n", "abc\n"},
    };
    for (const GapCase& c : cases) {
        // A fresh copy for each case, since remove_gaps edits the line in place. The scratch
        // buffers are shared instead, so marks left over from a longer line would show up as a
        // wrong result in a later case.
        Text line = to_text(c.line);
        const List gaps = gap_list(c.gaps);
        // The return value is the number of bytes taken out: 11 - 4 = 7 for the first case. This
        // call also does the cutting, so it has to come before the check of the text.
        EXPECT_EQ(remove_gaps(line, gaps, scratch), c.line.size() - c.expected.size()) << c.name;
        EXPECT_EQ(std::string(line), c.expected) << c.name;
    }
}

TEST(Positions, RemoveWordGaps) {
    // Word 0 is the first word, and leading blanks belong to no word. A closed gap takes the
    // blanks between its own words but leaves those on either side: removing word 0 from "  one
    // two" leaves two leading blanks and the separator, "   two". An open gap also takes trailing
    // blanks, but only if its first word exists, so "one   " with {1,-1} is unchanged.
    const GapCase cases[] = {
        {"-s3 -S5 keeps the blanks around", {{0, 1}, {5, -1}}, "one two three four five six", " three four five "},
        {"-s2 after leading blanks", {{0, 0}}, "  one two", "   two"},
        {"-S1 open stretch runs to the end", {{1, -1}}, "one two   ", "one "},
        {"-S1 with no second word", {{1, -1}}, "one   ", "one   "},
        {"-s5 on three words", {{0, 3}}, "a b c\n", "\n"},
        {"-s2 -S2 with a line feed", {{0, 0}, {2, -1}}, "one two three\n", " two \n"},
        {"tabs separate words", {{1, 1}}, "a\tb\tc", "a\t\tc"},
        {"an inner line feed belongs to its word", {{0, 0}}, "a\nb c", " c"},
        {"two gaps, later one first", {{1, 1}, {3, 3}}, "a b c d e", "a  c  e"},
        {"adjacent gaps", {{0, 0}, {1, 1}}, "ab cd ef", "  ef"},
        {"first beyond last is passed over", {{3, 1}}, "a b c d e", "a b c d e"},
        {"from beyond the words", {{5, -1}}, "a b", "a b"},
        {"fewer words than the stretch's end", {{1, 7}}, "a b c\n", "a \n"},
        {"negative first counts from the first word", {{-4, 0}}, "a b", " b"},
        {"line of blanks", {{0, -1}}, "   \n", "   \n"},
        {"empty line", {{0, -1}}, "", ""},
        {"no gaps", {}, "a b", "a b"},
    };
    for (const GapCase& c : cases) {
        Text line = to_text(c.line);
        const List gaps = gap_list(c.gaps);
        // For the first case 27 - 17 = 10 bytes go: 7 for "one two" and 3 for "six".
        EXPECT_EQ(remove_word_gaps(line, gaps, scratch), c.line.size() - c.expected.size()) << c.name;
        EXPECT_EQ(std::string(line), c.expected) << c.name;
    }
}

TEST(Positions, CutBetween) {
    // An expected value of nullopt means that the delimiters were not found, which is a different
    // answer from a piece that was found and is empty, as in "abcd" cut between "ab" and "cd".
    struct Case {
        const char* name;
        std::string line, left, right;
        bool fold, from_last, keep;
        std::optional<std::string> expected;
    };
    // In "xxabYYcdZZcd" the left delimiter stands at 2, so the search for the right one starts at
    // 4. The first "cd" is at 6 and gives "YY"; with from_last the one at 10 is taken and gives
    // "YYcdZZ". An empty left means the line's start and an empty right its end, line feed
    // included. In "aaaXb" the "aa" at 0 counts and the overlapping one at 1 does not, hence "aX"
    // and not "X".
    const Case cases[] = {
        {"first pair", "xxabYYcdZZcd", "ab", "cd", false, false, false, "YY"},
        {"-n0 takes the last right", "xxabYYcdZZcd", "ab", "cd", false, true, false, "YYcdZZ"},
        {"-n1 keeps the delimiters", "xxabYYcdZZcd", "ab", "cd", false, false, true, "abYYcd"},
        {"-n0 and -n1", "xxabYYcdZZcd", "ab", "cd", false, true, true, "abYYcdZZcd"},
        {"left only runs to the end with the line feed", "xxabYY\n", "ab", "", false, false, false, "YY\n"},
        {"right only starts at the line's start", "xxcdYY", "", "cd", false, false, false, "xx"},
        {"right only, kept", "xxcdYY", "", "cd", false, false, true, "xxcd"},
        {"-n0 left only", "abXabY\n", "ab", "", false, true, false, "Y\n"},
        {"-n0 left only, kept", "abXabY\n", "ab", "", false, true, true, "abY\n"},
        {"-n0 occurrences do not overlap", "aaaXb", "aa", "b", false, true, false, "aX"},
        {"no left", "xxcdYY", "ab", "cd", false, false, false, std::nullopt},
        {"right before the left", "cdxxab", "ab", "cd", false, false, false, std::nullopt},
        {"no right after the left", "xxabYY", "ab", "cd", false, false, false, std::nullopt},
        {"right searched after the left", "cdabXcd", "ab", "cd", false, false, false, "X"},
        {"empty piece", "abcd", "ab", "cd", false, false, false, ""},
        {"fold", "xxABYYCD", "ab", "cd", true, false, false, "YY"},
        {"without fold", "xxABYYCD", "ab", "cd", false, false, false, std::nullopt},
        {"delimiter longer than the line", "ab", "abc", "", false, false, false, std::nullopt},
        {"empty line", "", "ab", "", false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Text> got = cut_between(c.line, c.left, c.right, c.fold, c.from_last, c.keep);
        // A mismatch ends the test here, because the comparison below would otherwise read an
        // expected value that is not there.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(std::string(*got), *c.expected) << c.name;
        }
    }
}

TEST(Positions, CutBetweenPairs) {
    // Lefts and rights are paired by their place in the lists, and the pairs are tried in turn
    // until one yields a piece.
    struct Case {
        const char* name;
        List lefts, rights;
        std::string line;
        std::optional<std::string> expected;
    };
    std::vector<Case> cases;
    // "ab" is not in "x1y", so the first pair fails and the second, x and y, gives "1".
    cases.push_back({"second pair after a failing first", strings({"ab", "x"}, 'd'), strings({"cd", "y"}, 'D'), "x1y",
                     "1"});
    cases.push_back({"pair of two empty strings", strings({""}, 'd'), strings({""}, 'D'), "abc\n", "abc\n"});
    // The second left has no partner, so its right counts as empty and the piece runs to the
    // line's end: "1y".
    cases.push_back({"an ended list supplies empty strings", strings({"ab", "x"}, 'd'), strings({"cd"}, 'D'), "x1y",
                     "1y"});
    cases.push_back({"only -d", strings({"ab"}, 'd'), List{}, "xxabYY\n", "YY\n"});
    cases.push_back({"only -D", List{}, strings({"cd"}, 'D'), "xxcdYY", "xx"});
    // The pair a and "" already gives "b". Had the search gone on, the pair b and "" would have
    // given an empty piece.
    cases.push_back({"first piece wins", strings({"a", "b"}, 'd'), strings({"", ""}, 'D'), "ab", "b"});
    cases.push_back({"no pair yields", strings({"ab", "x"}, 'd'), strings({"cd", "y"}, 'D'), "nothing", std::nullopt});
    // Two empty lists form no pair and give nothing, while a single pair of empty strings, as in
    // an earlier case, gives the whole line.
    cases.push_back({"no pairs at all", List{}, List{}, "abc", std::nullopt});
    for (const Case& c : cases) {
        const std::optional<Text> got = cut_between_pairs(c.line, c.lefts, c.rights, false, false, false);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(std::string(*got), *c.expected) << c.name;
        }
    }
}

TEST(Positions, SameWords) {
    struct Case {
        const char* name;
        // A value of -k chooses word k, counted from 1; positive values are passed over.
        std::vector<int> y;  // the -y values
        std::optional<std::string> previous, current;
        bool repeated;
    };
    // With {-1, -3} the lines "a x b" and "a y b" agree, since word 2 is not chosen; with {-1, -2}
    // the lines "a x" and "a y" differ at word 2. A chosen word that neither line has counts as
    // equal, one that a single line has as different. An empty list is never a repeat, even for
    // equal lines.
    const Case cases[] = {
        {"second word equal", {-2}, "b cat ran", "a cat sat", true},
        {"second word longer", {-2}, "b cat", "b cats", false},
        {"second word shorter", {-2}, "b cats", "b cat", false},
        {"comparison starts at the word", {-2}, "b cat", "a  cat", true},
        {"leading blanks are skipped", {-1}, "  cat x", "cat y", true},
        {"tab and line feed separate", {-2}, "a\tcat\n", "b cat\n", true},
        {"a word closed by the line end repeats one closed by a line feed", {-2}, "a cat\n", "b cat", true},
        {"blank or tab after the word", {-2}, "a cat x", "b cat\ty", true},
        {"letter case counts", {-2}, "a cat", "a Cat", false},
        {"every chosen word must agree", {-1, -2}, "a x", "a y", false},
        {"every chosen word agrees", {-1, -3}, "a x b", "a y b", true},
        {"positive values take no part", {3, -1}, "a x", "a y", true},
        {"word beyond the end of both", {-5}, "a b", "c d", true},
        {"word beyond the end of one", {-3}, "a b c", "a b", false},
        {"high bytes compare", {-1}, "\xe9", "\xe8", false},
        {"no previous line", {-1}, std::nullopt, "a", false},
        {"no lines", {-1}, std::nullopt, std::nullopt, true},
        {"no list", {}, "a", "a", false},
    };
    for (const Case& c : cases) {
        List y;
        for (int v : c.y) y.push_back(make_node("", 'y', v));
        // These stay unset when the case has no line, which is not the same as an empty line. When
        // set they are views into the case's own strings, which outlive the call.
        std::optional<std::string_view> previous, current;
        if (c.previous) previous = *c.previous;
        if (c.current) current = *c.current;
        // As with strcmp, 0 means that the chosen words agree.
        EXPECT_EQ(same_words(y, previous, current) == 0, c.repeated) << c.name;
    }
}

TEST(Positions, CompareFromWordSigns) {
    // Here first and last are word numbers from 1, and the text compared runs from the start of
    // word first to the end of word last, blanks between them included.
    struct Case {
        std::optional<std::string> a, b;
        int first, last;
        int expected;
    };
    // For "x a" against "x a\xe9" the end of the first word counts as 0 and the high byte as -23,
    // so the result is 1. In "a  b" against "a b" the second blank (32) meets b (98), giving -1. A
    // missing line comes before an existing one, but a line without the chosen word comes after
    // one that has it.
    const Case cases[] = {
        {"x b", "y b", 2, 2, 0},
        {"x b", "y a", 2, 2, 1},    // b's byte smaller
        {"x a", "y b", 2, 2, -1},
        {"x a", "x a\xe9", 2, 2, 1},  // a high byte is a negative one
        {"x a b", "x a", 2, 3, 1},  // b's end is a 0 byte
        {"x", "x a", 2, 2, 1},      // only a's remainder is empty
        {"x a", "x", 2, 2, -1},     // only b's remainder is empty
        {"a b c", "a b d", 1, 2, 0},
        {"a b c", "a b d", 1, 3, -1},
        {"a  b", "a b", 1, 2, -1},  // blanks between chosen words count
        {std::nullopt, "a", 1, 1, -1},
        {"a", std::nullopt, 1, 1, 1},
        {std::nullopt, std::nullopt, 1, 1, 0},
    };
    for (const Case& c : cases) {
        std::optional<std::string_view> a, b;
        if (c.a) a = *c.a;
        if (c.b) b = *c.b;
        // The exact values -1, 0 and 1 are compared, not just the sign.
        EXPECT_EQ(compare_from_word(a, b, c.first, c.last), c.expected)
            << (c.a ? *c.a : "none") << " / " << (c.b ? *c.b : "none") << " " << c.first << "-" << c.last;
    }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Gap lists in order take a shortcut past the marks; the result must be
// what marking every gap and closing up gives, for lists in any order.
TEST(Positions, RemoveGapsEqualsMarkingEveryGap) {
    unsigned seed = 7;
    // The comma makes the lambda step the seed first and then return 15 of its upper bits, 0 to
    // 32767. Unsigned arithmetic wraps by definition, so the fixed seed gives the same rounds on
    // each run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 20000; ++round) {
        std::string text(next() % 12, 'x');
        for (char& c : text) c = static_cast<char>('a' + next() % 26);
        if (next() % 2) text += '\n';
        List gaps;
        const int n = static_cast<int>(next() % 4);
        // The end of the previous gap. Starting at -1 lets the first gap begin at -1, which covers
        // the clamping of a negative first.
        int at = -1;
        for (int i = 0; i < n; ++i) {
            // Mostly ascending, sometimes not, sometimes open or inverted.
            const int first = next() % 5 == 0 ? static_cast<int>(next() % 12) : at + static_cast<int>(next() % 4);
            // The sum lies between first - 1 and first + 3. The lowest value gives an inverted
            // gap, or an open one when it falls below 0.
            const int last = next() % 6 == 0 ? -1 : first + static_cast<int>(next() % 5) - 1;
            gaps.push_back(make_range(static_cast<std::int16_t>(first), static_cast<std::int16_t>(last)));
            // After an open gap the next one starts from its first, so it can lie inside the
            // stretch that is already marked.
            at = last < 0 ? first : last;
        }
        // Only the text before the closing line feed takes part in the marking.
        std::size_t count = text.size();
        while (count > 0 && text[count - 1] == '\n') --count;
        std::vector<bool> marked(count, false);
        for (const ListNode& g : gaps) {
            const int first = std::max<int>(range_first(g), 0);
            // One past the last character to mark. The cap at count keeps the index inside marked:
            // {1,100} on three characters gives 3 and marks 1 and 2. For an inverted gap this is
            // no greater than first, so the loop below does not run.
            const std::size_t to = range_last(g) < 0 ? count : std::min<std::size_t>(range_last(g) + 1, count);
            for (std::size_t i = static_cast<std::size_t>(first); i < to; ++i) marked[i] = true;
        }
        std::string expected;
        for (std::size_t i = 0; i < count; ++i) {
            if (!marked[i]) expected += text[i];
        }
        // The closing line feed goes back unconditionally, even when an open gap has taken the
        // whole text.
        expected += text.substr(count);
        Text line = to_text(text);
        const std::size_t removed = remove_gaps(line, gaps, scratch);
        EXPECT_EQ(std::string(line), expected) << text;
        EXPECT_EQ(removed, text.size() - expected.size());
    }
}

}  // namespace
}  // namespace vx
