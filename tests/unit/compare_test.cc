// Comparison modes: the properties of a mode number, one pattern against a
// line, the grip list, the marker list, and the wildcard matcher.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/list.h"
#include "base/memory.h"
#include "base/search.h"
#include "text/compare.h"
#include "text/transforms.h"
#include "text/wild_match.h"
#include "text_printer.h"

namespace vx {
namespace {

// The working buffers the operations reuse, as the pipeline keeps them.
TextScratch scratch;

// The matcher by its recursive definition: after a * the rest of the
// pattern is tried from every start position in turn.
bool wild_match_recursive(std::string_view text, std::string_view pattern) {
    // An empty pattern matches only an empty text. The recursion ends here when the last byte of
    // the pattern has used up the last byte of the text, so matching is whole-text: "abc" against
    // "ab" arrives with "c" left over and fails.
    if (pattern.empty()) return text.empty();
    if (pattern[0] != '*') {
        if (text.empty()) return false;
        if (text[0] != pattern[0] && pattern[0] != '?') return false;
        return wild_match_recursive(text.substr(1), pattern.substr(1));
    }
    // The pattern begins with a star here. With no text left it matches only if it holds nothing
    // but stars: "**" matches the empty text, "*?*" does not. A lone star takes any text, and
    // returning now also means that the loop below always has a non-empty remainder to try.
    if (text.empty() || pattern == "*") return pattern.find_first_not_of('*') == std::string_view::npos;
    // The loop stops short of trying the remainder against the empty end of the text. Nothing is
    // lost by that: a remainder that matches the empty text is made of stars alone, and has
    // already matched at i = 0.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (wild_match_recursive(text.substr(i), pattern.substr(1))) return true;
    }
    return false;
}

// compare_line step by step with working copies and the transforms.
int compare_line_reference(std::string_view pattern, std::string_view line, std::int16_t mode) {
    // The order below matters: case and blanks are settled on both copies first, then the stars
    // are put around the pattern, and only then is emptiness tested. A pattern of blanks thus
    // counts as an empty one in the modes that normalise.
    Text p = to_text(pattern);
    Text l = to_text(line);
    if (mode_case_ignored(mode)) {
        case_fold(p, true);
        case_fold(l, true);
    }
    if (mode_spaces_normalised(mode)) {
        // Tabs become blanks before runs are absorbed, so that a mixed run such as blank, tab,
        // blank shrinks to one blank. A line feed at the end survives this, which is why "a  b" in
        // mode 4 does not equal "  a\tb \n", while "a b \n" and "a\tb\n" are equal.
        for (Text* t : {&p, &l}) {
            tabs_to_blanks(*t);
            absorb_blanks(*t);
            trim_blanks(*t, trim_both);
        }
    }
    // The inside wildcard modes become whole-line matches by a star at each end. This follows the
    // trimming, which could not reach the pattern's own outer blanks once the stars enclosed them.
    // An empty pattern is left alone: as "**" it would no longer count as empty, and against an
    // empty line the result would be 0 instead of 1.
    if ((mode == 11 || mode == 13 || mode >= 15) && !p.empty()) p = "*" + p + "*";
    // Two empty sides match in every mode. After that an empty line fails whatever the pattern is,
    // even "*" in mode 10, although the matcher itself would accept it; so these tests must come
    // before the matcher is called.
    if (p.empty() && l.empty()) return 1;
    if (l.empty()) return 0;
    // The line has at least one byte here. An empty pattern fails in the plain whole-line modes 0,
    // 2 and 4, and passes in all others, including the whole-line wildcard modes: mode 10 gives 1
    // for "" against "x", where the matcher alone would say no.
    if (p.empty()) return (mode == 0 || mode == 2 || mode == 4) ? 0 : 1;
    if (mode_wildcard(mode)) return wild_match_recursive(l, p) ? 1 : 0;
    if (mode == 0 || mode == 2 || mode == 4) return p == l ? 1 : 0;
    // The modes left are the plain inside ones. Wildcard bytes are ordinary here, so "a*" is found
    // in "xa*y" but not in "ab".
    return find_end(l, p, false) != 0 ? 1 : 0;
}

// The length runs from 0 to max_length, both included, so empty strings turn up as well. A byte
// repeated in the alphabet is drawn more often, which callers use to get runs of blanks or many
// stars. The alphabet must not be empty, or size() - 1 wraps round.
std::string random_string(std::mt19937& rng, std::string_view alphabet, std::size_t max_length) {
    std::uniform_int_distribution<std::size_t> length(0, max_length);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(length(rng), ' ');
    for (char& c : s) c = alphabet[pick(rng)];
    return s;
}

List strings(std::initializer_list<const char*> items, char key = 'g') {
    List l;
    for (const char* t : items) l.push_back(make_node(t, key));
    return l;
}

TEST(ComparisonModes, PropertiesOfAModeNumber) {
    struct Case {
        std::int16_t mode;
        bool case_ignored, spaces_normalised, wildcard, inside;
    };
    // The rows sit on the borders between the ranges: negative numbers down to the smallest have
    // the properties of mode 10, 7 and 9 those of 5, and numbers from 16 up to the largest those
    // of 15.
    const Case cases[] = {
        {-32768, false, false, true, false}, {-1, false, false, true, false},
        {0, false, false, false, false},     {1, false, false, false, true},
        {2, true, false, false, false},      {3, true, false, false, true},
        {4, true, true, false, false},       {5, true, true, false, true},
        {6, true, true, false, true},        {7, true, true, false, true},
        {9, true, true, false, true},        {10, false, false, true, false},
        {11, false, false, true, true},      {12, true, false, true, false},
        {13, true, false, true, true},       {14, true, true, true, false},
        {15, true, true, true, true},        {16, true, true, true, true},
        {20, true, true, true, true},        {32767, true, true, true, true},
    };
    for (const Case& c : cases) {
        const ModeTraits t = mode_traits(c.mode);
        EXPECT_EQ(t.case_ignored, c.case_ignored) << c.mode;
        EXPECT_EQ(t.spaces_normalised, c.spaces_normalised) << c.mode;
        EXPECT_EQ(t.wildcard, c.wildcard) << c.mode;
        EXPECT_EQ(t.inside, c.inside) << c.mode;
    }
}

TEST(ComparisonModes, CompareLine) {
    struct Case {
        const char* name;
        std::int16_t mode;
        std::string pattern;
        std::string line;
        int expected;
    };
    const Case cases[] = {
        {"mode 0 equals a command-line string", 0, "abc", "abc", 1},
        {"mode 0 against a file line", 0, "abc", "abc\n", 0},
        {"mode 0 is exact", 0, "abc", "abcd", 0},
        {"mode 0 keeps case", 0, "abc", "ABC", 0},
        {"mode 10 star takes the line feed", 10, "abc*", "abc\n", 1},
        {"mode 10 without the line feed", 10, "abc*", "abc", 1},
        {"mode 10 is whole-line", 10, "b", "abc", 0},
        {"mode 1 inside", 1, "b", "abc", 1},
        {"mode 1 keeps case", 1, "B", "abc", 0},
        {"mode 1 pattern longer than the line", 1, "abcd", "abc", 0},
        {"mode 1 wildcards are plain bytes", 1, "a*", "xa*y", 1},
        {"mode 1 star is not a wildcard", 1, "a*", "ab", 0},
        {"mode 2 ignores case", 2, "ABC", "abc", 1},
        {"mode 2 is whole-line", 2, "ABC", "abcd", 0},
        {"mode 2 folds letters only: [ and {", 2, "[", "{", 0},
        {"mode 2 folds letters only: @ and `", 2, "@", "`", 0},
        {"mode 3 ignores case inside", 3, "B", "abc", 1},
        {"mode 3 leaves bytes 128-255", 3, "\xe9", "\xc9", 0},
        {"mode 3 high bytes equal themselves", 3, "\xe9", "x\xe9", 1},
        {"mode 4 normalises both sides", 4, "a  b", "  a\tb ", 1},
        {"mode 4 line feed stays at the end", 4, "a  b", "  a\tb \n", 0},
        {"mode 4 both sides with line feeds", 4, "a b \n", "a\tb\n", 1},
        {"mode 4 pattern of blanks against blanks", 4, "  ", " \t ", 1},
        {"mode 4 pattern of blanks is empty", 4, "  ", "x", 0},
        {"mode 5 inside with runs", 5, "A B", "x  a \t b y", 1},
        {"mode 5 pattern of blanks is empty", 5, " ", "x", 1},
        {"mode 5 inner line feeds are ordinary", 5, "a\nb", "a \n b", 0},
        {"mode 7 acts as 5", 7, "A B", "x  a \t b y", 1},
        {"mode 9 acts as 5", 9, "a  b", "a b", 1},
        {"mode 11 inside wildcard", 11, "a*c", "xxabbcxx", 1},
        {"mode 11 keeps case", 11, "a*c", "xxABBCxx", 0},
        {"mode 12 whole-line folded", 12, "A?C", "abc", 1},
        {"mode 13 folded inside", 13, "a?c", "xxABCxx", 1},
        {"mode 13 question mark needs a byte", 13, "a?c", "xxACxx", 0},
        {"mode 14 whole-line normalised", 14, "a b", "a \t  B", 1},
        {"mode 14 line feed stays", 14, "a b", "a   b\n", 0},
        {"mode 15 inside normalised", 15, "A B", "x a   b y\n", 1},
        {"mode 20 acts as 15", 20, "A B", "x a   b y\n", 1},
        {"mode 32767 acts as 15", 32767, "A?B", "xa b\n", 1},
        {"mode -1 acts as 10", -1, "abc*", "abc\n", 1},
        {"mode -1 is whole-line", -1, "b", "abc", 0},
        {"mode -1 keeps case", -1, "ABC", "abc", 0},
        {"empty pattern, mode 1", 1, "", "x", 1},
        {"empty pattern, mode 0", 0, "", "x", 0},
        {"empty pattern, mode 2", 2, "", "x", 0},
        {"empty pattern, mode 10", 10, "", "x", 1},
        {"empty pattern, mode 11", 11, "", "x", 1},
        {"empty line, mode 1", 1, "a", "", 0},
        {"both empty, mode 0", 0, "", "", 1},
        {"both empty, mode 10", 10, "", "", 1},
        {"empty line before the wildcard", 10, "*", "", 0},
        {"question mark against the empty line", 10, "?", "", 0},
    };
    // Each row is put to three forms: the direct call, the prepared pattern and the reference.
    // Checking the reference against hand-written results is what lets the random test below rely
    // on it. The one scratch serves every call, so a result that depended on what an earlier call
    // left there could show up here.
    for (const Case& c : cases) {
        EXPECT_EQ(compare_line(c.pattern, c.line, c.mode, scratch), c.expected) << c.name;
        PreparedPattern prepared(c.pattern, c.mode);
        EXPECT_EQ(prepared.compare(c.line), c.expected) << c.name << " (prepared)";
        EXPECT_EQ(compare_line_reference(c.pattern, c.line, c.mode), c.expected) << c.name << " (reference)";
    }
}

// The one-pass normalisation used by the prepared forms gives what the
// three transforms give one after the other.
TEST(ComparisonModes, OnePassNormalisationEqualsTheTransforms) {
    std::mt19937 rng(20240604);
    for (int round = 0; round < 20000; ++round) {
        // Blank, tab and line feed each stand twice in the alphabet, so six draws in ten give one
        // of them, and runs and blanks at the ends are common even in at most 12 bytes.
        const std::string s = random_string(rng, "ab  \t\t\n\nA\xe1", 12);
        Text expected = to_text(s);
        tabs_to_blanks(expected);
        absorb_blanks(expected);
        trim_blanks(expected, trim_both);
        // The buffer is as long as the input, which is enough because normalising replaces bytes
        // one for one or drops them. The returned length then cuts off the unused end. The
        // expected text is not folded, so an A must come out as an A.
        std::string out(s.size(), '\0');
        out.resize(normalise_blanks(s, false, out.data()));
        ASSERT_EQ(out, std::string(expected)) << '"' << s << '"';
    }
}

// compare_line, the prepared pattern and the grip matcher agree with the
// step-by-step reference in every mode, on lines with blanks, line feeds,
// letters of both cases and a high byte.
TEST(ComparisonModes, FastFormsEqualTheReference) {
    std::mt19937 rng(77);
    const std::int16_t modes[] = {-2, -1, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 300};
    for (int round = 0; round < 4000; ++round) {
        // The line never holds a star or a question mark, and the pattern never holds the high
        // byte. In these rounds the high byte can therefore only be covered by a wildcard or lie
        // outside the part that matches.
        const std::string line = random_string(rng, "aAbB \t\n\xe1", 10);
        const std::string pattern = random_string(rng, "aAbB \t\n*?", 5);
        for (std::int16_t mode : modes) {
            const int expected = compare_line_reference(pattern, line, mode);
            ASSERT_EQ(compare_line(pattern, line, mode, scratch), expected)
                << "mode " << mode << " pattern '" << pattern << "' line '" << line << "'";
            PreparedPattern prepared(pattern, mode);
            ASSERT_EQ(prepared.compare(line), expected) << "prepared, mode " << mode;
            // The pattern passes through a plain C string, which would end at a zero byte; the
            // alphabet above has none, so the list holds the whole pattern.
            const List one = strings({pattern.c_str()});
            GripMatcher grip(one, mode, false);
            // The grip matcher rejects an empty line even where the comparison of two empty sides
            // gives 1, hence the exception. It looks at the line as given, not as normalised: a
            // line of one blank against an empty pattern in mode 4 still has to give 1.
            ASSERT_EQ(grip.match(line), line.empty() ? 0 : expected) << "grip, mode " << mode;
        }
    }
}

TEST(ComparisonModes, GripMatch) {
    struct Case {
        const char* name;
        List patterns;
        std::int16_t mode;
        bool all;
        std::string line;
        int expected;
    };
    std::vector<Case> cases;
    cases.push_back({"one of several matches", strings({"x", "b", "y"}), 1, false, "abc", 1});
    cases.push_back({"none matches", strings({"x", "y"}), 1, false, "abc", 0});
    cases.push_back({"all match with the all flag", strings({"a", "b", "c"}), 1, true, "abc", 1});
    cases.push_back({"one failing pattern with the all flag", strings({"a", "x", "c"}), 1, true, "abc", 0});
    cases.push_back({"last pattern failing with the all flag", strings({"a", "b", "x"}), 1, true, "abc", 0});
    cases.push_back({"empty line never passes", strings({""}), 1, false, "", 0});
    cases.push_back({"empty line never passes, mode 10 star", strings({"*"}), 10, false, "", 0});
    cases.push_back({"empty line never passes, all flag", strings({"*"}), 10, true, "", 0});
    // No patterns means no match, also with the all flag: "all of none" does not count as
    // fulfilled.
    cases.push_back({"empty list", List{}, 1, false, "abc", 0});
    cases.push_back({"empty list with the all flag", List{}, 1, true, "abc", 0});
    cases.push_back({"mode applies to every pattern", strings({"A", "B"}), 3, true, "ab\n", 1});
    cases.push_back({"mode 0 and the line feed", strings({"ab"}), 0, false, "ab\n", 0});
    for (const Case& c : cases) {
        EXPECT_EQ(grip_match(c.line, c.patterns, c.mode, c.all, scratch), c.expected) << c.name;
        GripMatcher matcher(c.patterns, c.mode, c.all);
        EXPECT_EQ(matcher.match(c.line), c.expected) << c.name << " (prepared)";
    }
}

// A marker list and the lines given to toggle_match one after another;
// each step shows the result and the state after it, e.g. "0off 2on".
struct ToggleCase {
    const char* name;
    std::vector<std::pair<const char*, char>> markers;  // text, key
    std::int16_t mode;
    char letter;
    std::vector<std::string> lines;
    const char* expected;
    // The value must be smaller than the number of markers, as run_toggle steps back that far plus
    // one from the end. With two markers, 1 leads back to the first and 0 makes the last one
    // follow itself.
    int wrap_back = -1;  // with 0 or more: the last marker is followed by the one that many before it
};

std::string run_toggle(const ToggleCase& c) {
    List markers;
    for (const auto& [text, key] : c.markers) markers.push_back(make_node(text, key));
    std::optional<List::const_iterator> wrap;
    if (c.wrap_back >= 0) wrap = std::prev(markers.cend(), c.wrap_back + 1);
    // The position and the state carry over from line to line, and so does the one matcher, as in
    // a run over a file. The position points into the local list, which must not change from here
    // on.
    List::const_iterator current = markers.cbegin();
    bool state = true;
    MarkerMatcher matcher(c.mode);
    std::string steps;
    for (const std::string& line : c.lines) {
        const int r = toggle_match(line, current, markers.cend(), c.letter, state, matcher, wrap);
        if (!steps.empty()) steps += ' ';
        steps += std::to_string(r) + (state ? "on" : "off");
    }
    // "none" tells that the position has reached the end of the list, so that no later line can
    // flip the state. A wrapped list normally never gets there; one made only of empty markers
    // does.
    if (current == markers.cend()) steps += " none";
    return steps;
}

TEST(ComparisonModes, ToggleMatch) {
    // In the first row the empty marker flips the state to off before "a" is compared, giving
    // "0off"; "xEND" then matches a marker whose key is the given letter, giving "2on", and the
    // list is used up. An empty marker flips only when another marker follows it, so a trailing
    // one does nothing unless the list wraps. In the third row "A" flips to off and the empty
    // marker behind it flips back, hence "2on" for a single line.
    const std::vector<ToggleCase> cases = {
        {"empty first marker flips before comparing", {{"", 'p'}, {"END", 'P'}}, 1, 'P',
         {"a\n", "b\n", "xEND\n", "c\n"}, "0off 0off 2on 0on none"},
        {"trailing empty marker flips nothing after a match", {{"A", 'p'}, {"", 'p'}}, 1, 'P',
         {"x\n", "A\n", "A\n"}, "0on 1off 0off none"},
        {"inner empty marker flips after a match", {{"A", 'P'}, {"", 'p'}, {"B", 'p'}}, 1, 'P',
         {"A\n", "A\n", "B\n"}, "2on 0on 1off none"},
        {"letter of the marker decides 1 or 2", {{"A", 'p'}, {"B", 'P'}, {"C", 0}}, 1, 'P',
         {"A", "B", "C"}, "1off 2on 1off none"},
        {"the given letter may be p", {{"A", 'p'}, {"B", 'P'}}, 1, 'p', {"A", "B"}, "2off 1on none"},
        {"no match changes nothing", {{"A", 'P'}}, 1, 'P', {"x", "y"}, "0on 0on"},
        {"markers one after another on one line each", {{"A", 'P'}, {"A", 'P'}}, 1, 'P',
         {"A", "A", "A"}, "2off 2on 0on none"},
        {"mode 0 against a file line", {{"END", 'P'}}, 0, 'P', {"END\n", "END"}, "0on 2off none"},
        {"mode 2 folds", {{"end", 'P'}}, 2, 'P', {"END"}, "2off none"},
        {"only empty markers", {{"", 'p'}, {"", 'P'}}, 1, 'P', {"a", "b"}, "0off 0off none"},
        {"a lone empty marker flips nothing", {{"", 'p'}}, 1, 'P', {"a"}, "0on none"},
        {"no markers", {}, 1, 'P', {"a"}, "0on none"},
        {"wrapped list never ends", {{"A", 'p'}, {"B", 'P'}}, 1, 'P', {"A", "B", "A", "B", "x"},
         "1off 2on 1off 2on 0on", 1},
        {"wrap to the last marker repeats it", {{"A", 'p'}, {"B", 'P'}}, 1, 'P', {"A", "B", "B", "A"},
         "1off 2on 2off 0off", 0},
        {"wrapped trailing empty marker flips", {{"A", 'P'}, {"", 'p'}}, 1, 'P', {"A", "A"}, "2on 2on", 1},
        {"wrapped list of empty markers ends instead of hanging", {{"", 'p'}, {"", 'P'}}, 1, 'P', {"a", "b"},
         "0off 0off none", 1},
    };
    for (const ToggleCase& c : cases) EXPECT_EQ(run_toggle(c), c.expected) << c.name;
}

TEST(WildMatch, EdgeCases) {
    struct Case {
        std::string text;
        std::string pattern;
        bool expected;
    };
    // There is no escape: in "a\\*b" the backslash is an ordinary byte and fails against the star
    // in "a*b". A ? stands for one byte, not one letter. "abcabd" with "*abd" needs the star to
    // move on after "ab" has matched at the start and the next byte has failed.
    const Case cases[] = {
        {"", "*", true},      {"abc", "*", true},    {"", "?", false},    {"a", "a*", true},
        {"ab", "*b*", true},  {"ac", "a?c", false},  {"", "**", true},    {"", "", true},
        {"a", "", false},     {"", "a", false},      {"abc", "a*c", true}, {"abc", "a*b", false},
        {"abc", "???", true}, {"abc", "????", false}, {"ab", "??*", true}, {"a", "*?*", true},
        {"", "*?*", false},   {"aXb", "a?b", true},  {"*", "*", true},    {"?", "?", true},
        {"ABC", "abc", false}, {"a*b", "a\\*b", false}, {"abcabd", "*abd", true}, {"abcab", "*ab?d", false},
        {"mississippi", "m*iss*ppi", true}, {"mississippi", "m*iss*pi*x", false},
        {"abc\n", "abc*", true}, {"abc\n", "abc", false}, {"\xe9\xff", "??", true}, {"\xe9", "\xc9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wild_match(c.text, c.pattern), c.expected) << '"' << c.text << "\" / \"" << c.pattern << '"';
        EXPECT_EQ(wild_match_recursive(c.text, c.pattern), c.expected) << "reference " << c.pattern;
    }
}

// Every pattern up to 6 bytes over a, b, ? and * against every text up to
// 6 bytes over a and b, then random longer ones.
TEST(WildMatch, EqualsTheRecursiveDefinition) {
    std::vector<std::string> patterns{""};
    std::vector<std::string> texts{""};
    // Each pass extends the strings of the current length, which lie between from and to, by one
    // byte. The end is taken before the loop because push_back keeps lengthening the vector;
    // without it the new strings would be extended in turn, without end.
    for (std::size_t from = 0, length = 0; length < 6; ++length) {
        const std::size_t to = patterns.size();
        for (std::size_t i = from; i < to; ++i) {
            for (char c : std::string("ab?*")) patterns.push_back(patterns[i] + c);
        }
        from = to;
    }
    for (std::size_t from = 0, length = 0; length < 6; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i) {
            for (char c : std::string("ab")) texts.push_back(texts[i] + c);
        }
        from = to;
    }
    // That makes 5461 patterns (1 + 4 + 16 and so on to 4096) and 127 texts, so nearly 700,000
    // pairs.
    for (const std::string& p : patterns) {
        for (const std::string& t : texts) {
            ASSERT_EQ(wild_match(t, p), wild_match_recursive(t, p)) << '"' << t << "\" / \"" << p << '"';
        }
    }
    std::mt19937 rng(4242);
    for (int round = 0; round < 50000; ++round) {
        const std::string t = random_string(rng, "aab", 14);
        // Half the alphabet is stars, so runs of them and several separate ones are frequent. The
        // short lengths keep the recursive form affordable.
        const std::string p = random_string(rng, "ab?***", 10);
        ASSERT_EQ(wild_match(t, p), wild_match_recursive(t, p)) << '"' << t << "\" / \"" << p << '"';
    }
}

// Many stars against a long line that almost matches: the recursive form
// would take exponential time; this must finish at once.
TEST(WildMatch, ManyStarsOnALongLineStayFast) {
    const std::string line(200000, 'a');
    std::string pattern;
    // The pattern becomes forty times "*a", and "*b" is added in the calls. On a line of a's alone
    // each star has a great many places to stand, yet the final b is never found; this is the case
    // that makes trying them all explode.
    for (int i = 0; i < 40; ++i) pattern += "*a";
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(wild_match(line, pattern + "*b"));
    EXPECT_TRUE(wild_match(line + "b", pattern + "*b"));
    // Mode 11 puts a star at each end, and the last one takes the line feed after the b.
    EXPECT_TRUE(compare_line("a*a*a*a*a*a*a*a*b", line + "b\n", 11, scratch));
    const auto took = std::chrono::steady_clock::now() - begin;
    // The cast drops fractions of a second, so the check fails only from five full seconds on, a
    // wide margin for slow machines. The time covers all three matches and the making of their
    // strings.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 5);
}

}  // namespace
}  // namespace vx
