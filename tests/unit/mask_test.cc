// The mask filter: occurrences between pre-marks, joined by post-marks,
// the rest removed; and the mark sets made from -k and -K codes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/list.h"
#include "base/memory.h"
#include "base/search.h"
#include "text/mask.h"
#include "text_printer.h"

namespace vx {
namespace {

// The working buffers the operations reuse, as the pipeline keeps them.
TextScratch scratch;

// Keeps the masks in the order given, duplicates and empty strings included. The order matters
// because a separator written for one mask changes the line that the next mask is searched in.
List masks_of(const std::vector<std::string>& items) {
    List l;
    for (const std::string& t : items) l.push_back(make_node(t, 'm'));
    return l;
}

// The reference filter: keep flags, a copy for the final comparison, and
// a refused occurrence moving the search start by one byte.
int mask_filter_reference(std::string& line, const std::vector<std::string>& masks, const std::string& pre,
                          const std::string& post, bool fold) {
    const std::size_t n = line.size();
    // Without masks the line is left as it is, whereas masks that match nothing empty it.
    if (n == 0 || masks.empty()) return 0;
    // A NUL byte never counts as a mark, even if the set holds one.
    auto in = [](const std::string& set, char c) { return c != '\0' && set.find(c) != std::string::npos; };
    std::vector<bool> keep(n, false);
    // Taken before any separator is written, so that a line changed only by such a byte still
    // gives 2 rather than 1.
    const std::string copy = line;
    bool matched = false;
    bool have_separator = false, separator_gone = false;
    std::size_t separator = 0;
    for (const std::string& mask : masks) {
        const std::size_t k = mask.size();
        std::size_t i = 0;
        while (i < n) {
            // The end is relative to i, and 0 means no occurrence, which is also the answer for an
            // empty mask. In "a bar b" with i = 0 the end is 5, so e = 5 and s = 5 - 3 = 2.
            const std::size_t end = find_end(std::string_view(line).substr(i), mask, fold);
            if (end == 0) break;
            const std::size_t e = i + end, s = e - k;
            // Both ends of the line count as marks, and an empty pre accepts any neighbour. In
            // "barbar bar" the occurrence at 0 fails on the 'b' after it, the one at 3 on the 'r'
            // before it, and the one at 7 passes.
            const bool ok = (pre.empty() || s == 0 || in(pre, line[s - 1])) && (pre.empty() || e == n || in(pre, line[e]));
            if (!ok) {
                i = i + 1;
                continue;
            }
            // The marks go into the line being searched, so they can prevent or create later
            // occurrences. With an empty pre and " \n" as post, mask "a" turns "b-a" into "b a",
            // which a later mask "b a" then finds.
            if (!post.empty()) {
                if (s > 0 && !in(post, line[s - 1])) line[s - 1] = post[0];
                if (e < n && !in(post, line[e])) line[e] = post[0];
            }
            for (std::size_t b = s; b < e; ++b) keep[b] = true;
            // Only the byte before an occurrence is kept as its separator. An occurrence at the
            // start of the line, or an empty post, leaves no leading separator to drop.
            if (!post.empty() && s > 0) {
                keep[s - 1] = true;
                if (!have_separator || s - 1 < separator) separator = s - 1;
                have_separator = true;
            } else {
                separator_gone = true;
            }
            matched = true;
            i = e;
        }
    }
    // Drops the separator that would begin the output: "a bar b bar c" keeps the blanks at 1 and
    // 7, then loses the one at 1, giving "bar bar". The leftmost separator cannot lie inside a
    // kept occurrence, since that one would start at 0 or have a separator further left.
    if (have_separator && !separator_gone) keep[separator] = false;
    std::string out;
    for (std::size_t b = 0; b < n; ++b) {
        if (keep[b]) out += line[b];
    }
    line = out;
    // Tested before the comparison, because an emptied line also differs from the copy and must
    // give 3, not 2.
    if (line.empty()) return 3;
    if (line != copy) return 2;
    return matched ? 1 : 0;
}

// Runs each row through both the filter and the reference, so the table also checks the reference
// that the random test relies on.
TEST(MaskFilter, Cases) {
    struct Case {
        const char* name;
        std::vector<std::string> masks;
        std::string pre, post;
        bool fold;
        std::string line;
        std::string expected;
        int result;
    };
    const std::string marks = " \n";
    const Case cases[] = {
        {"separator before and line feed go", {"bar"}, marks, marks, false, "foo bar baz\n", "bar", 2},
        {"kept occurrences joined by one separator", {"bar"}, marks, marks, false, "a bar b bar c", "bar bar", 2},
        {"a letter on one side refuses", {"bar"}, marks, marks, false, "barbar bar", "bar", 2},
        {"the whole line kept", {"bar"}, marks, marks, false, "bar", "bar", 1},
        {"no occurrence empties the line", {"bar"}, marks, marks, false, "baz", "", 3},
        {"line of a line feed", {"bar"}, marks, marks, false, "\n", "", 3},
        {"-k0 every occurrence counts", {"bar"}, "", marks, false, "xbarxbar", "bar bar", 2},
        {"-kK0 no separators", {"bar"}, "", "", false, "xbarxbar", "barbar", 2},
        {"-K45 -k0 minus as separator", {"bar"}, "", "-", false, "xbarxbar", "bar-bar", 2},
        {"-C3 folds and keeps the case", {"bar"}, marks, marks, true, "a BAR b", "BAR", 2},
        {"without -C3 case counts", {"bar"}, marks, marks, false, "a BAR b", "", 3},
        {"leftmost occurrence of a later mask", {"bar", "foo"}, marks, marks, false, "foo bar", "foo bar", 1},
        {"a match at the start drops no separator", {"ab"}, marks, marks, false, "ab cd ab", "ab ab", 2},
        {"line feed inside an occurrence stays", {"bar\n"}, marks, marks, false, "x bar\n", "bar\n", 2},
        {"line feed as a separator stays", {"a", "b"}, marks, marks, false, "a\nb", "a\nb", 1},
        {"overlapping masks output a byte once", {"ab", "bc"}, "", "", false, "abc", "abc", 1},
        {"overlapping occurrences of one mask are each tried", {"aa"}, marks, marks, false, "aaa aa", "aa", 2},
        {"a counted occurrence's neighbour becomes a separator", {"aa"}, "", marks, false, "aaa", "aa", 2},
        {"empty mask string finds nothing", {"", "bar"}, marks, marks, false, "bar", "bar", 1},
        {"empty line", {"bar"}, marks, marks, false, "", "", 0},
        {"no masks", {}, marks, marks, false, "bar baz", "bar baz", 0},
    };
    for (const Case& c : cases) {
        Text line = to_text(c.line);
        const List masks = masks_of(c.masks);
        // One scratch serves all the rows, so a result that depended on what an earlier call left
        // in it could show up here.
        EXPECT_EQ(mask_filter(line, masks, c.pre, c.post, c.fold, scratch), c.result) << c.name;
        EXPECT_EQ(std::string(line), c.expected) << c.name;
        std::string reference = c.line;
        EXPECT_EQ(mask_filter_reference(reference, c.masks, c.pre, c.post, c.fold), c.result) << c.name;
        EXPECT_EQ(reference, c.expected) << c.name << " (reference)";
    }
}

// The filter tells a changed line without a copy and skips a refused
// occurrence at once; it must give what the reference filter gives.
TEST(MaskFilter, EqualsTheReferenceFilter) {
    std::mt19937 rng(31337);
    // Gives 0 to n - 1; n must not be 0, or n - 1 would wrap around.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::string alphabet = "aAb x-\n";
    // Masks that overlap, differ only in case, are empty or contain a mark, over a small alphabet
    // so that short lines often hold them.
    const std::vector<std::string> mask_pool = {"a", "ab", "b a", "", "x", "aa", "A", "-", " "};
    const std::vector<std::string> sets = {"", " \n", "-", " x", "a"};
    for (int round = 0; round < 20000; ++round) {
        std::string line(pick(14), ' ');
        for (char& c : line) c = alphabet[pick(alphabet.size())];
        std::vector<std::string> masks(1 + pick(3));
        for (std::string& m : masks) m = mask_pool[pick(mask_pool.size())];
        // Drawn independently of post, so a byte accepted as a pre-mark may still be replaced by
        // post[0].
        const std::string& pre = sets[pick(sets.size())];
        const std::string& post = sets[pick(sets.size())];
        const bool fold = pick(2) == 1;
        // The reference rewrites its argument, so line stays intact for the filter's input and the
        // failure message.
        std::string expected = line;
        const int expected_result = mask_filter_reference(expected, masks, pre, post, fold);
        Text got = to_text(line);
        const List mask_list = masks_of(masks);
        ASSERT_EQ(mask_filter(got, mask_list, pre, post, fold, scratch), expected_result)
            << "line '" << line << "' pre '" << pre << "' post '" << post << "'";
        ASSERT_EQ(std::string(got), expected) << "line '" << line << "'";
    }
}

// A null list and an empty one both give the default blank and line feed, while a list starting
// with 0 gives an empty set.
TEST(MaskFilter, MarksFromCodes) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        bool no_list;
        std::string expected;
    };
    // Only a code that is 0 as a whole ends the set: 256 has low 8 bits of 0, so it is skipped and
    // 45 still adds its minus. 300 gives 300 - 256 = 44, the comma.
    const Case cases[] = {
        {"up to the first 0", {32, 9, 0, 65}, false, " \t"},
        {"low 8 bits of 0 add nothing", {32, 256, 45}, false, " -"},
        {"low 8 bits", {300}, false, ","},
        {"negative value", {-1}, false, "\xff"},
        {"single 0", {0}, false, ""},
        {"no list", {}, true, " \n"},
        {"empty list", {}, false, " \n"},
    };
    for (const Case& c : cases) {
        List codes;
        for (int v : c.codes) codes.push_back(make_node("", 'k', v));
        EXPECT_EQ(std::string(marks_from_codes(c.no_list ? nullptr : &codes)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vx
