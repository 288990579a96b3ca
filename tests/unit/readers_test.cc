// Option readers by letter: switches, first values, value switches,
// string lists and joined texts, as the run reads them from its words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/letters.h"
#include "base/list.h"
#include "options/option_store.h"
#include "options/readers.h"
#include "text_printer.h"

namespace vx {
namespace {

OptionStore store_of(std::vector<std::string> words) {
    Words w{"vx"};
    w.insert(w.end(), words.begin(), words.end());
    return build_option_store(w, option_word_count(w));
}

std::string texts(const List& l) {
    std::string out;
    for (const ListNode& n : l) out += std::string(1, n.key) + "'" + std::string(n.text) + "' ";
    return out;
}

TEST(GetFlags, PresenceOnly) {
    const OptionStore s = store_of({"-a", "-aa", "-V"});
    bool v = true, big_v = false, a = false;
    get_flags(s.flag_options, {{'v', &v}, {'V', &big_v}, {'a', &a}});
    EXPECT_FALSE(v);
    EXPECT_TRUE(big_v);
    EXPECT_TRUE(a);
}

TEST(GetNumbers, FirstOccurrenceOrDefault) {
    struct Case {
        std::vector<std::string> words;
        std::int16_t w, x;
    };
    const Case cases[] = {
        {{"-w10", "-w20"}, 10, -999},  // the first occurrence wins
        {{}, -1, -999},                // defaults
        {{"-x0", "-x5"}, -1, 0},       // a first value of 0 is 0, not the default
        {{"-w70000"}, 4464, -999},     // the low 16 bits
        {{"-w65535"}, -1, -999},
        {{"-x+"}, -1, 0},              // a + after the letter reads as 0
    };
    for (const Case& c : cases) {
        const OptionStore s = store_of(c.words);
        std::int16_t w = 7, x = 7;
        get_numbers(s.number_options, {{'w', &w, -1}, {'x', &x, -999}});
        EXPECT_EQ(w, c.w) << (c.words.empty() ? "" : c.words[0]);
        EXPECT_EQ(x, c.x) << (c.words.empty() ? "" : c.words[0]);
    }
}

TEST(GetValueSwitches, SetOnlyWhatIsGiven) {
    {
        const OptionStore s = store_of({"-t1", "-t3"});
        bool t0 = false, t1 = false, t2 = false, t3 = false;
        get_value_switches(filter_letter(s.number_options, 't'), {{0, &t0}, {1, &t1}, {3, &t3}, {2, &t2}});
        EXPECT_FALSE(t0);
        EXPECT_TRUE(t1);
        EXPECT_FALSE(t2);
        EXPECT_TRUE(t3);
    }
    {
        const OptionStore s = store_of({"-t7"});
        bool t0 = false, t1 = false;
        get_value_switches(filter_letter(s.number_options, 't'), {{0, &t0}, {1, &t1}});
        EXPECT_FALSE(t0);  // a value outside the set switches nothing
        EXPECT_FALSE(t1);
    }
    {
        // A destination the caller did not clear keeps its old value.
        const OptionStore s = store_of({"-t1"});
        bool t0 = true, t1 = false;
        get_value_switches(filter_letter(s.number_options, 't'), {{0, &t0}, {1, &t1}});
        EXPECT_TRUE(t0);
        EXPECT_TRUE(t1);
    }
    {
        // Value 0 is a value like any other.
        const OptionStore s = store_of({"-t0"});
        bool t0 = false;
        get_value_switches(filter_letter(s.number_options, 't'), {{0, &t0}});
        EXPECT_TRUE(t0);
    }
}

TEST(Extremes, LargestOfN) {
    const OptionStore s = store_of({"-N5", "-N9"});
    EXPECT_EQ(list_extreme(filter_letter(s.number_options, 'N'), true), 9);
}

TEST(GetLists, CopiesInCommandLineOrder) {
    const OptionStore s = store_of({"-qa", "-rx", "-qb", "-qc"});
    const std::string before = texts(s.string_options);
    List q, r, missing;
    missing.push_back(make_node("old"));
    get_lists(s.string_options, {{'q', &q}, {'r', &r}, {'g', &missing}});
    EXPECT_EQ(texts(q), "q'a' q'b' q'c' ");
    EXPECT_EQ(texts(r), "r'x' ");
    EXPECT_TRUE(missing.empty());  // a letter not given gives an empty list
    q.front().text = to_text("changed");
    EXPECT_EQ(texts(s.string_options), before);  // reading changed nothing
}

TEST(GetLists, TwoLettersInTheirMixedOrder) {
    const OptionStore s = store_of({"-pA", "-Pb", "-pC"});
    EXPECT_EQ(texts(filter_letters(s.string_options, "pP")), "p'A' P'b' p'C' ");
}

TEST(JoinTexts, EndToEndOrNone) {
    EXPECT_EQ(join_texts(filter_letter(store_of({"-Aab", "-A", "-Acd"}).string_options, 'A')), to_text("abcd"));
    EXPECT_FALSE(join_texts(filter_letter(store_of({"-A", "-A"}).string_options, 'A')).has_value());
    EXPECT_FALSE(join_texts(List{}).has_value());
    // Char codes are resolved before joining: -/255$; gives 255 and ';'.
    EXPECT_EQ(join_texts(filter_letter(store_of({"-/255$;"}).string_options, '$')), to_text("\xff;"));
    List unresolved;
    unresolved.push_back(make_node("x", '$'));
    unresolved.push_back(ListNode{});
    unresolved.back().has_text = false;
    unresolved.back().key = '$';
    EXPECT_EQ(join_texts(unresolved), to_text("x"));  // an absent text counts as empty
}

TEST(SumValues, SixteenBitArithmetic) {
    EXPECT_EQ(sum_values(filter_letter(store_of({"-.3", "-.4"}).number_options, '.')), 7);
    EXPECT_EQ(sum_values(filter_letter(store_of({"-.32767", "-.1"}).number_options, '.')), -32768);
    EXPECT_EQ(sum_values(List{}), 0);
}

}  // namespace
}  // namespace vx
