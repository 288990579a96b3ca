// Range lists: merging on and off values, gaps, the range test with full
// line numbers, and the stable sort.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "options/letters.h"
#include "base/list.h"
#include "base/memory.h"
#include "options/option_store.h"
#include "options/range_list.h"

namespace vx {
namespace {

// Makes bare option values: nodes without text, in the order given, under the key of the on or the
// off letter.
List values(std::initializer_list<int> vs, char key = 'i') {
    List out;
    for (int v : vs) out.push_back(make_node("", key, static_cast<std::int16_t>(v)));
    return out;
}

// "[3,7] [9,end]"; "none" for the empty list.
std::string show(const List& ranges) {
    if (ranges.empty()) return "none";
    std::string out;
    for (const ListNode& r : ranges) {
        if (!out.empty()) out += ' ';
        out += "[" + std::to_string(range_first(r)) + ",";
        // Only -1 is shown as "end"; another last is printed as it is, so an inverted gap such as
        // [5,4] stays visible.
        out += range_last(r) == -1 ? std::string("end") : std::to_string(range_last(r));
        out += "]";
    }
    return out;
}

// Takes first and last pairs as they are, with -1 as last for an open range; nothing is sorted or
// merged, so a case controls the exact list.
List ranges(std::initializer_list<std::pair<int, int>> rs) {
    List out;
    for (auto [f, l] : rs) out.push_back(make_range(static_cast<std::int16_t>(f), static_cast<std::int16_t>(l)));
    return out;
}

TEST(MergeRanges, EveryExample) {
    struct Case {
        std::initializer_list<int> on, off;
        const char* expected;
    };
    const Case cases[] = {
        {{3}, {7}, "[3,7]"},
        {{3}, {}, "[3,end]"},
        {{1}, {}, "none"},
        {{}, {5}, "[1,5]"},
        {{3, 7}, {5}, "[3,5] [7,end]"},
        {{3, 4}, {5}, "[3,5]"},
        {{3, 5}, {5, 7}, "[3,5] [5,7]"},
        {{7}, {3}, "[1,3] [7,end]"},
        {{7}, {3, 9}, "[1,3] [7,9]"},
        {{5}, {2, 3}, "[1,2] [5,end]"},
        {{3}, {3}, "[3,3]"},
        {{-2, 4}, {0, 6}, "[4,6]"},
        {{}, {}, "none"},
        {{0, -5}, {-1}, "none"},
        {{}, {5, 9}, "[1,5]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(merge_ranges(values(c.on), values(c.off, 'I'))), c.expected)
            << "on " << show(values(c.on)) << " off " << show(values(c.off));
    }
}

TEST(RangesToGaps, Examples) {
    struct Case {
        List on;
        const char* expected;
    };
    // Ranges count from 1 and gaps from 0, so a gap starts at the previous range's last and ends
    // at the next range's first less 2. For [1,4] [7,end] that is [4,5], positions 5 and 6 counted
    // from 1. Adjacent ranges give an inverted gap, [5,4], which covers nothing. No gap is made
    // before a range that starts at 1 or after an open one.
    const Case cases[] = {
        {ranges({}), "none"},
        {ranges({{3, 5}}), "[0,1] [5,end]"},
        {ranges({{1, 4}, {7, -1}}), "[4,5]"},
        {ranges({{3, 5}, {6, 8}}), "[0,1] [5,4] [8,end]"},
        {ranges({{1, -1}}), "none"},
        {ranges({{4, -1}}), "[0,2]"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(ranges_to_gaps(c.on)), c.expected) << show(c.on);
}

TEST(RangeList, FromTheOptionWords) {
    struct Case {
        std::vector<std::string> words;
        char on, off;
        bool gaps;
        const char* expected;
    };
    // The last column is in gap form where gaps is true: -s2S3 selects [2,3], which turns into
    // [0,0] [3,end]. One word may hold both letters, as -i3I3 does. In the unsorted case the on
    // values 3, 9 and the off values 4, 7 are put in order first; 7 then finds no open range.
    const Case cases[] = {
        {{"-i3", "-I7"}, 'i', 'I', false, "[3,7]"},
        {{"-i3I3"}, 'i', 'I', false, "[3,3]"},
        {{"-I5"}, 'i', 'I', false, "[1,5]"},
        {{"-i5"}, 'i', 'I', false, "[5,end]"},
        {{"-i1"}, 'i', 'I', false, "none"},
        {{"-I3", "-i7"}, 'i', 'I', false, "[1,3] [7,end]"},
        {{"-i3", "-i4", "-I5"}, 'i', 'I', false, "[3,5]"},
        {{"-i-2", "-i4", "-I0", "-I6"}, 'i', 'I', false, "[4,6]"},
        {{"-I7", "-i9", "-i3", "-I4"}, 'i', 'I', false, "[3,4] [9,end]"},  // unsorted values
        {{"-l1"}, 'l', 'L', true, "none"},
        {{"-l3", "-L5"}, 'l', 'L', true, "[0,1] [5,end]"},
        {{"-s2S3"}, 's', 'S', true, "[0,0] [3,end]"},
        {{"-o2O3"}, 'o', 'O', false, "[2,3]"},
    };
    for (const Case& c : cases) {
        Words w{"vx"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        const OptionStore store = build_option_store(w, option_word_count(w));
        EXPECT_EQ(show(range_list(store.number_options, c.on, c.off, c.gaps)), c.expected) << w[1];
    }
}

TEST(RangeTest, InsideOutsideBeyond) {
    // The cases keep pointers to these lists, so they are declared before the table and outlive
    // it.
    const List closed = ranges({{3, 7}});
    const List open = ranges({{3, -1}});
    const List two = ranges({{1, 3}, {7, 9}});
    struct Case {
        const List* list;
        std::int32_t n;
        RangeTest expected;
    };
    const List empty;
    // Outside covers numbers before the first range or between two; beyond means past the end of
    // the last one, so no later number can match. An open list therefore never answers beyond, and
    // an empty list answers outside.
    const Case cases[] = {
        {&closed, 2, range_outside}, {&closed, 3, range_inside},  {&closed, 7, range_inside},
        {&closed, 8, range_beyond},  {&open, 2, range_outside},   {&open, 3, range_inside},
        {&open, 32767, range_inside}, {&two, 5, range_outside},   {&two, 8, range_inside},
        {&two, 10, range_beyond},    {&empty, 5, range_outside},  {&closed, -1, range_outside},
    };
    for (const Case& c : cases) EXPECT_EQ(range_test(*c.list, c.n), c.expected) << show(*c.list) << " n=" << c.n;
}

// Line numbers are compared by their full value: compared by their low 16
// bits, line 32768 would fall outside [20, end] and line 65556 come back in.
TEST(RangeTest, LineNumbersAbove32767KeepTheirPlace) {
    const List open = ranges({{20, -1}});
    const List closed = ranges({{20, 30}});
    // The low 16 bits of 65556 are 65556 - 65536 = 20, the first line of both lists, and those of
    // 65535 read as -1, the mark of an open end.
    for (std::int32_t n : {32767, 32768, 65535, 65536, 65556, 100000, 2147483647}) {
        EXPECT_EQ(range_test(open, n), range_inside) << n;
        EXPECT_EQ(range_test(closed, n), range_beyond) << n;
    }
    // 32767 is the largest end a 16-bit range can hold, so the next line must be beyond it and not
    // wrap to -32768.
    EXPECT_EQ(range_test(ranges({{32767, 32767}}), 32767), range_inside);
    EXPECT_EQ(range_test(ranges({{32767, 32767}}), 32768), range_beyond);
}

// The selection sort the ordering is defined by: the earliest smallest node
// of the rest is moved before the current one.
bool selection_sort(List& list, bool by_text) {
    auto less = [by_text](const ListNode& a, const ListNode& b) {
        // Texts compare as unsigned bytes and values as signed 16-bit numbers.
        return by_text ? std::string_view(a.text) < std::string_view(b.text) : a.value16() < b.value16();
    };
    bool moved = false;
    for (auto cur = list.begin(); cur != list.end();) {
        auto best = cur;
        for (auto it = std::next(cur); it != list.end(); ++it) {
            // The strict comparison keeps the earliest of equal nodes, which makes this sort
            // stable.
            if (less(*it, *best)) best = it;
        }
        if (best != cur) {
            // After the move cur still points at the same node, now one place later, so it is not
            // advanced and is compared again. With 3, 1, 2 the 1 and then the 2 go before the 3,
            // and only then does cur step on.
            list.splice(cur, list, best);
            moved = true;
        } else {
            ++cur;
        }
    }
    return moved;
}

std::string keys_and_values(const List& l) {
    std::string out;
    for (const ListNode& n : l) out += std::string(n.text) + ":" + std::to_string(n.value16()) + " ";
    return out;
}

TEST(SortList, StableByValue) {
    List l;
    // b and d share the value 1, so their order in the result shows whether the sort is stable.
    for (auto [text, v] : std::initializer_list<std::pair<const char*, int>>{{"a", 3}, {"b", 1}, {"c", 2}, {"d", 1}}) {
        l.push_back(make_node(text, 'i', v));
    }
    EXPECT_TRUE(sort_list(l, false));
    EXPECT_EQ(keys_and_values(l), "b:1 d:1 c:2 a:3 ");
    EXPECT_FALSE(sort_list(l, false));  // already in order: nothing moves
    List negatives = values({5, -3, 0, -32768});
    EXPECT_TRUE(sort_list(negatives, false));
    EXPECT_EQ(keys_and_values(negatives), ":-32768 :-3 :0 :5 ");
}

TEST(SortList, ByTextInByteOrder) {
    List l;
    // The high bytes must sort after the ASCII letters, which a comparison of signed characters
    // would get wrong.
    for (const char* t : {"b", "\xe9t\xe9", "B", "a", "A", "", "ab"}) l.push_back(make_node(t));
    EXPECT_TRUE(sort_list(l, true));
    std::string order;
    // The separator goes before each text, so that the empty one shows up as the doubled bar at
    // the start.
    for (const ListNode& n : l) order += "|" + std::string(n.text);
    EXPECT_EQ(order, "||A|B|a|ab|b|\xe9t\xe9");
}

// The merge sort gives exactly the order of the selection sort, and the
// same "moved" answer, on random lists full of equal keys.
TEST(SortList, SameAsTheSelectionSort) {
    std::mt19937 rng(42);
    for (int round = 0; round < 300; ++round) {
        const int n = static_cast<int>(rng() % 12);
        List a;
        for (int i = 0; i < n; ++i) {
            // Five possible values for up to 11 nodes make ties frequent. The index added to the
            // text below tells tied nodes apart when the sort is by value.
            const int v = static_cast<int>(rng() % 5) - 2;
            std::string text(1, static_cast<char>('a' + rng() % 3));
            a.push_back(make_node(text + std::to_string(i), 0, v));
        }
        List b = a;
        const bool by_text = round % 2 == 1;
        if (by_text) {
            // The index would make each text unique, so it is cut off to get ties by text. The
            // values then help to tell tied nodes apart, and b is copied again so that both sorts
            // start from the same list.
            for (ListNode& node : a) node.text.resize(1);
            b = a;
        }
        const bool moved_fast = sort_list(a, by_text);
        const bool moved_reference = selection_sort(b, by_text);
        EXPECT_EQ(keys_and_values(a), keys_and_values(b));
        EXPECT_EQ(moved_fast, moved_reference);
    }
}

TEST(RangeLists, ReleaseEverything) {
    // Read before the inner block and again after it, when the words, the store and the four lists
    // are destroyed; the two levels must match.
    const std::int16_t before = alloc_level();
    {
        Words w{"vx", "-i3", "-I7", "-i9", "-l2", "-L4", "-s1S2", "-o5"};
        const OptionStore store = build_option_store(w, option_word_count(w));
        List a = range_list(store.number_options, 'i', 'I', false);
        List b = range_list(store.number_options, 'l', 'L', true);
        List c = range_list(store.number_options, 's', 'S', true);
        List d = range_list(store.number_options, 'o', 'O', false);
        // Guards the check below: lists that came out empty would prove little about releasing
        // nodes.
        EXPECT_FALSE(a.empty() || b.empty() || c.empty() || d.empty());
    }
    EXPECT_EQ(alloc_level(), before);
}

}  // namespace
}  // namespace vx
