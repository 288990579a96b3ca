// Search and replace: one pair on a line, the word modes, the pair lists
// with their at-start list, and the work buffer with long lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/list.h"
#include "base/memory.h"
#include "platform/linux_system.h"
#include "platform/stream.h"
#include "text/replace.h"
#include "text_printer.h"

namespace vx {
namespace {

// The working buffers the operations reuse, as the pipeline keeps them.
TextScratch scratch;

// The order of items is the order of the list, and it matters: search strings and replacements are
// paired by position, so the first of one list belongs to the first of the other.
List strings(std::initializer_list<const char*> items, char key) {
    List l;
    for (const char* t : items) l.push_back(make_node(t, key));
    return l;
}

// The reference scan: every position in turn, a match where the bytes
// agree and the word mode allows its start and its end.
std::string replace_all_reference(const std::string& line, const std::string& search, const std::string& with,
                                  bool fold, int mode) {
    // An empty search string would match without moving p forward, so the scan below would never
    // end. Returning the line unchanged is also the result the cases demand.
    if (line.empty() || search.empty()) return line;
    // ASCII letters alone count. Digits and bytes from 0x80 up therefore separate words in modes 1
    // and 2, as in "2cat" and "\xe9" "cat".
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // Subtracting 32 is limited to a to z because '{' and '[' are also 32 apart and must stay
    // different when folding.
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    // This looks at the byte before p in the original line, not in the output, so an earlier
    // replacement has no say in whether the next match may start. The start of the line passes in
    // every mode.
    auto start_ok = [&](std::size_t p) {
        if (p == 0 || mode == 0) return true;
        const char b = line[p - 1];
        if (mode == 1) return !letter(b);
        if (mode == 2) return !letter(b) && b != '_';
        return b == ' ' || b == '\t';
    };
    // Unlike the start condition, mode 3 here also accepts a line feed, so a word that ends just
    // before the line feed matches: "a cat\n" becomes "a dog\n", while "a\ncat" stays as it is.
    auto end_ok = [&](std::size_t e) {
        if (e == line.size() || mode == 0) return true;
        const char a = line[e];
        if (mode == 1) return !letter(a);
        if (mode == 2) return !letter(a) && a != '_';
        return a == ' ' || a == '\t' || a == '\n';
    };
    std::string out;
    std::size_t p = 0;
    while (p < line.size()) {
        // The length test must come first: it keeps end_ok from reading beyond the line when fewer
        // bytes remain than the search string has.
        bool match = p + search.size() <= line.size() && start_ok(p) && end_ok(p + search.size());
        for (std::size_t i = 0; match && i < search.size(); ++i) {
            match = fold ? up(line[p + i]) == up(search[i]) : line[p + i] == search[i];
        }
        if (match) {
            out += with;
            // Jumping over the whole match rules out overlaps. With "aa" in "aaaaa" p goes 0, 2,
            // 4, and the last byte is copied, which gives "bba". The replacement goes to out alone
            // and so is not searched again.
            p += search.size();
        } else {
            // After a failed candidate the scan moves on by one byte, so a match that starts
            // inside it is still found: "aab" in "aaab" fails at 0 and matches at 1, giving "aX".
            out += line[p++];
        }
    }
    return out;
}

// The same table checks replace_all and the reference scan. This ties the reference to
// hand-written results before the random test below relies on it.
TEST(Replace, ReplaceAll) {
    struct Case {
        const char* name;
        std::string line, search, with;
        bool fold;
        int mode;
        std::string expected;
    };
    // Modes 1, 2 and 3 belong to -j6, -j7 and -j8. In "cat catalog 2cat cat_x" mode 1 refuses only
    // "catalog", where a letter follows; mode 2 also refuses "cat_x", since an underscore joins;
    // mode 3 wants blanks or tabs around the word, so "2cat" stays too.
    const Case cases[] = {
        {"left to right without overlap", "aaaaa", "aa", "b", false, 0, "bba"},
        {"a failed partial match hides nothing", "aaab", "aab", "X", false, 0, "aX"},
        {"folded pair", "AbAB", "ab", "x", true, 0, "xx"},
        {"exact pair keeps case apart", "AbAB", "ab", "x", false, 0, "AbAB"},
        {"replacement keeps its own case", "ABC", "b", "x", true, 0, "AxC"},
        {"fold changes letters only", "[{", "{", "x", true, 0, "[x"},
        {"replacement is not searched again", "aa", "a", "aa", false, 0, "aaaa"},
        {"growing replacement", "xax", "a", "bcd", false, 0, "xbcdx"},
        {"deleting replacement", "xabx", "ab", "", false, 0, "xx"},
        {"whole line", "ab", "ab", "", false, 0, ""},
        {"search longer than line", "ab", "abc", "X", false, 0, "ab"},
        {"empty search string", "abc", "", "X", false, 0, "abc"},
        {"empty line", "", "a", "X", false, 0, ""},
        {"line feed is an ordinary byte", "a\nb\n", "\n", "|", false, 0, "a|b|"},
        {"-j6 words", "cat catalog 2cat cat_x", "cat", "dog", false, 1, "dog catalog 2dog dog_x"},
        {"-j7 words", "cat catalog 2cat cat_x", "cat", "dog", false, 2, "dog catalog 2dog cat_x"},
        {"-j8 words", "cat catalog 2cat cat_x", "cat", "dog", false, 3, "dog catalog 2cat cat_x"},
        {"-j6 a refused candidate hides no later match", "abab ab", "ab", "X", false, 1, "abab X"},
        {"-j6 overlapping candidates", "xab ab", "ab", "X", false, 1, "xab X"},
        {"-j6 underscore before separates", "_cat", "cat", "dog", false, 1, "_dog"},
        {"-j7 underscore before joins", "_cat", "cat", "dog", false, 2, "_cat"},
        {"-j6 high bytes separate", "\xe9" "cat\xff", "cat", "dog", false, 1, "\xe9" "dog\xff"},
        {"-j7 high bytes separate", "\x80" "cat\xa0", "cat", "dog", false, 2, "\x80" "dog\xa0"},
        {"-j8 high bytes do not separate", "\xe9 cat\xff", "cat", "dog", false, 3, "\xe9 cat\xff"},
        {"-j8 match ending at the line feed", "a cat\n", "cat", "dog", false, 3, "a dog\n"},
        {"-j8 tab separates", "a\tcat\tb", "cat", "dog", false, 3, "a\tdog\tb"},
        {"-j8 line feed before opens no word", "a\ncat", "cat", "dog", false, 3, "a\ncat"},
        {"-j6 digits separate", "1cat2", "cat", "dog", false, 1, "1dog2"},
        {"-j6 letter after refuses", "cats", "cat", "dog", false, 1, "cats"},
        {"-j6 folded", "a CAT b", "cat", "dog", true, 1, "a dog b"},
    };
    for (const Case& c : cases) {
        // The cases share one scratch, so a case runs on a buffer that the previous one has used.
        // Nothing left there may show up in the result.
        EXPECT_EQ(std::string(replace_all(c.line, c.search, c.with, c.fold, c.mode, scratch)), c.expected) << c.name;
        EXPECT_EQ(replace_all_reference(c.line, c.search, c.with, c.fold, c.mode), c.expected)
            << c.name << " (reference)";
    }
}

// The scan finds candidates with the substring search and jumps over the
// bytes between them; it must give what trying every position gives.
TEST(Replace, ReplaceAllEqualsThePositionByPositionScan) {
    // A fixed seed makes the generator repeat its sequence, so a failing round comes back on the
    // next run with the same standard library.
    std::mt19937 rng(99);
    // Lengths start at 0, so empty lines, empty search strings and deleting replacements turn up
    // among the rounds.
    auto random_string = [&](std::string_view alphabet, std::size_t max_length) {
        std::string s(std::uniform_int_distribution<std::size_t>(0, max_length)(rng), ' ');
        for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        return s;
    };
    for (int round = 0; round < 30000; ++round) {
        // The small alphabet makes matches frequent and still holds the kinds of byte the word
        // modes tell apart: letters in both cases, an underscore, a blank, a tab, a line feed, a
        // digit and a byte above 0x7f.
        const std::string line = random_string("aAb_ \t\n1\xe1", 16);
        const std::string search = random_string("aAb", 3);
        const std::string with = random_string("aAbxy", 4);
        const bool fold = round % 2 == 0;
        const int mode = round % 4;
        ASSERT_EQ(std::string(replace_all(line, search, with, fold, mode, scratch)),
                  replace_all_reference(line, search, with, fold, mode))
            << "line '" << line << "' search '" << search << "' with '" << with << "' fold " << fold << " mode "
            << mode;
    }
}

// Here the search string is compared at position 0 alone, so at most one replacement happens. An
// empty search string, which replace_all ignores, matches at the start and puts the text in front
// of the line.
TEST(Replace, ReplaceAtStart) {
    struct Case {
        const char* name;
        std::string line, search, with;
        bool fold;
        int mode;
        std::string expected;
    };
    // The end condition also holds for an empty match, whose next byte is the first of the line.
    // With -j6 "abc" is refused because 'a' is a letter, while " abc" starts with a blank and
    // becomes "X abc".
    const Case cases[] = {
        {"only the first occurrence", "abab", "ab", "X", false, 0, "Xab"},
        {"no match at the start", "xab", "ab", "X", false, 0, "xab"},
        {"line shorter than the search string", "a", "ab", "X", false, 0, "a"},
        {"folded", "ABx", "ab", "X", true, 0, "Xx"},
        {"empty search puts the text in front", "abc\n", "", "X", false, 0, "Xabc\n"},
        {"empty search on an empty line", "", "", "X", false, 0, "X"},
        {"empty search, -j6 before a letter", "abc", "", "X", false, 1, "abc"},
        {"empty search, -j6 before a blank", " abc", "", "X", false, 1, "X abc"},
        {"-j6 end condition fails", "abc", "ab", "X", false, 1, "abc"},
        {"-j6 end condition holds", "ab c", "ab", "X", false, 1, "X c"},
        {"-j6 at the line's end", "ab", "ab", "X", false, 1, "X"},
        {"-j8 end at the line feed", "ab\n", "ab", "X", false, 3, "X\n"},
        {"-j8 end refused", "ab_", "ab", "X", false, 3, "ab_"},
        {"whole line", "ab", "ab", "", false, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(replace_at_start(c.line, c.search, c.with, c.fold, c.mode)), c.expected) << c.name;
    }
}

TEST(Replace, ApplyReplacements) {
    struct Case {
        const char* name;
        List search, with;
        bool fold;
        int mode;
        // Values go to the pairs by position: 1 replaces at the start of the line alone, 0
        // replaces throughout, and a pair beyond the end of the list replaces throughout as well.
        std::vector<int> at_start;  // empty: no at-start list
        std::string line;
        std::string expected;
        bool changed;
    };
    std::vector<Case> cases;
    cases.push_back({"pairs see earlier output", strings({"a", "b"}, 'q'), strings({"bb", "c"}, 'r'), false, 0, {},
                     "a", "cc", true});
    cases.push_back({"surplus search strings are ignored", strings({"a", "b", "c"}, 'q'), strings({"1", "2"}, 'r'),
                     false, 0, {}, "abc", "12c", true});
    cases.push_back({"surplus replacements are ignored", strings({"a"}, 'q'), strings({"1", "2"}, 'r'), false, 0, {},
                     "ab", "1b", true});
    // The pairs run in turn on "aab b": a to X at the start gives "Xab b", a to Y throughout gives
    // "XYb b", and b to Z, which has no value in the list, gives "XYZ Z".
    cases.push_back({"-j2 -j1: start, every, and beyond the list every", strings({"a", "a", "b"}, 'q'),
                     strings({"X", "Y", "Z"}, 'r'), false, 0, {1, 0}, "aab b", "XYZ Z", true});
    cases.push_back({"-j2 alone", strings({"ab"}, 'q'), strings({"X"}, 'r'), false, 0, {1}, "abab", "Xab", true});
    // Only the value 1 gives an empty search string an effect. With 0, or without a list, the pair
    // leaves the line alone, as the next two cases show.
    cases.push_back({"-j2 with an empty search string", strings({""}, 'q'), strings({"X"}, 'r'), false, 0, {1},
                     "line\n", "Xline\n", true});
    cases.push_back({"-j1 with an empty search string", strings({""}, 'q'), strings({"X"}, 'r'), false, 0, {0},
                     "line\n", "line\n", false});
    cases.push_back({"no -j with an empty search string", strings({""}, 'q'), strings({"X"}, 'r'), false, 0, {},
                     "line\n", "line\n", false});
    cases.push_back({"folded pair list", strings({"ab"}, 'Q'), strings({"x"}, 'R'), true, 0, {}, "AbAB", "xx", true});
    cases.push_back({"word mode for every pair", strings({"cat", "dog"}, 'q'), strings({"dog", "cow"}, 'r'), false, 1,
                     {}, "cat cats", "cow cats", true});
    cases.push_back({"no replacement list", strings({"a"}, 'q'), List{}, false, 0, {}, "a", "a", false});
    cases.push_back({"no search list", List{}, strings({"x"}, 'r'), false, 0, {}, "a", "a", false});
    cases.push_back({"replacement giving the same text", strings({"a"}, 'q'), strings({"a"}, 'r'), false, 0, {},
                     "aaa", "aaa", false});
    // The first pair turns "a" into "b" and the second turns it back. The changed flag compares
    // the final text with the original, so two replacements that cancel out count as no change.
    cases.push_back({"changed back by a later pair", strings({"a", "b"}, 'q'), strings({"b", "a"}, 'r'), false, 0, {},
                     "a", "a", false});
    for (const Case& c : cases) {
        List at_start;
        for (int v : c.at_start) at_start.push_back(make_node("", 'j', v));
        // A case without values passes a null pointer instead of an empty list, the form for a run
        // without at-start options.
        const List* at = c.at_start.empty() ? nullptr : &at_start;
        EXPECT_EQ(std::string(apply_replacements(c.line, c.search, c.with, c.fold, c.mode, at, scratch)), c.expected)
            << c.name;
        // The in-place form gets its own copy of the line and must reach the same text as the form
        // above. Its return value tells a caller whether the line differs from what it was.
        Text line = to_text(c.line);
        EXPECT_EQ(apply_replacements_in_place(line, c.search, c.with, c.fold, c.mode, at, scratch), c.changed) << c.name;
        EXPECT_EQ(std::string(line), c.expected) << c.name << " (in place)";
    }
}

// Lines at and beyond the work buffer's first size are replaced whole: the
// buffer is sized for the larger of the line and its result.
TEST(Replace, LongLines) {
    // Nothing matches here, so this checks that a long line comes back complete even when there is
    // nothing to replace.
    const std::string plain(12000, 'x');
    EXPECT_EQ(std::string(replace_all(plain, "ab", "", false, 0, scratch)), plain);

    // A line of 12000 bytes whose final "ab" is removed: 11998 bytes remain.
    const std::string ending = std::string(11998, 'x') + "ab";
    EXPECT_EQ(std::string(replace_all(ending, "ab", "", false, 0, scratch)), std::string(11998, 'x'));
    Text in_place = to_text(ending);
    const List q = strings({"ab"}, 'q');
    const List r = strings({""}, 'r');
    EXPECT_TRUE(apply_replacements_in_place(in_place, q, r, false, 0, nullptr, scratch));
    EXPECT_EQ(std::string(in_place), std::string(11998, 'x'));

    // Results far longer than the line, then ordinary lines again.
    EXPECT_EQ(std::string(replace_all(std::string(6000, 'a'), "a", "bcd", false, 0, scratch)), [] {
        // 6000 matches of one byte become 6000 times "bcd", 18000 bytes, so the result is three
        // times the size of the line.
        std::string s;
        for (int i = 0; i < 6000; ++i) s += "bcd";
        return s;
    }());
    // The result of 1200000 bytes is larger than the 1048576 that the capacity check below allows,
    // so that check can hold only if the buffer shrinks again afterwards.
    const std::string huge = std::string(replace_all(std::string(400000, 'a'), "a", "bcd", false, 0, scratch));
    EXPECT_EQ(huge.size(), 1200000u);
    EXPECT_EQ(huge.find_first_not_of("bcd"), std::string::npos);
    // A short line right after the huge one shows that the buffer still works once it has been
    // used at that size.
    EXPECT_EQ(std::string(replace_all("xax\n", "a", "b", false, 0, scratch)), "xbx\n");
    EXPECT_LE(scratch.replace.capacity, std::size_t{1} << 20);  // the huge result's memory was given back
}

TEST(Replace, NoCountedBlocksLeftBehind) {
    const List q = strings({"a", "b"}, 'q');
    const List r = strings({"bb", "c"}, 'r');
    // The level is taken after q and r are built, because they outlive the inner block and must
    // count the same in both readings.
    const std::int16_t before = alloc_level();
    {
        // The results are not looked at; they only have to die at the closing brace, where the
        // blocks they hold are given back. The line doubles to 40000 bytes on the way, as each "a"
        // becomes "bb" and then "cc".
        Text line = to_text(std::string(20000, 'a'));
        apply_replacements_in_place(line, q, r, false, 0, nullptr, scratch);
        Text copy = apply_replacements("a", q, r, false, 0, nullptr, scratch);
        Text all = replace_all("aaa", "a", "b", false, 0, scratch);
    }
    EXPECT_EQ(alloc_level(), before);
}

TEST(ReplaceDeathTest, BufferThatCannotBeHadEndsTheProcess) {
    platform::LinuxSystem system;
    platform::SystemScope scope(system);
    // Casting -1 gives the largest size_t, a size that cannot be allocated. EXPECT_EXIT runs the
    // call in a child process, so the exit with code 1 leaves the test program running and its
    // scratch untouched.
    EXPECT_EXIT(reserve_replace_buffer(scratch.replace, static_cast<std::size_t>(-1)), ::testing::ExitedWithCode(1),
                "Memory error: line too long for replacement\\.");
}

}  // namespace
}  // namespace vx
