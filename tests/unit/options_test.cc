// The option store: scanning option words into lists, char codes, the
// list operations and the counting of live blocks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "base/bytes.h"
#include "base/list.h"
#include "base/memory.h"
#include "base/search.h"
#include "options/option_store.h"

namespace vx {
namespace {

// A list written as "k=v" for number nodes, "k'text'" for string nodes.
std::string show(const List& list) {
    std::string out;
    for (const ListNode& n : list) {
        if (!out.empty()) out += ' ';
        out += n.key ? n.key : '?';
        if (!n.has_text) out += "#" + std::to_string(n.value16());
        else if (!n.text.empty() || n.value == 0) out += "'" + std::string(n.text) + "'";
        else out += "=" + std::to_string(n.value16());
    }
    return out;
}

std::string show_numbers(const List& list) {
    std::string out;
    for (const ListNode& n : list) {
        if (!out.empty()) out += ' ';
        out += n.key;
        out += "=" + std::to_string(n.value16());
    }
    return out;
}

TEST(BuildOptionList, ScansEachWordIntoTheThreeLists) {
    struct Case {
        const char* word;
        const char* strings;  // before char codes are resolved
        const char* numbers;
        const char* flags;
    };
    const Case cases[] = {
        {"-l3L7", "", "l=3 L=7", ""},
        {"-i-3", "", "i=-3", ""},
        {"-qab1", "q'ab1'", "", ""},
        {"-aqx", "q'x'", "", "a=0"},
        {"-lfoo", "f'oo'", "l=0", ""},
        {"-kK0", "", "k=0 K=0", ""},
        {"-x+", "", "x=0 +=0", ""},
        {"-/32q1", "/=32 q'1'", "/=32", ""},
        {"-l70000", "", "l=4464", ""},
        {"-l65535", "", "l=-1", ""},
        {"-l5-3", "", "l=5", ""},
        {"-q", "q''", "", ""},
        {"-", "", "", ""},
    };
    for (const Case& c : cases) {
        Words w{"vx", c.word};
        List s = build_option_list(w, 1, string_letters, "/", string_letters);
        List n = build_option_list(w, 1, "", number_letters, string_letters);
        List f = build_option_list(w, 1, "", flag_letters, string_letters);
        std::string strings;
        for (const ListNode& node : s) {
            if (!strings.empty()) strings += ' ';
            strings += node.key;
            if (node.key == '/') strings += "=" + std::to_string(node.value16());
            else strings += "'" + std::string(node.text) + "'";
        }
        EXPECT_EQ(strings, c.strings) << c.word;
        EXPECT_EQ(show_numbers(n), c.numbers) << c.word;
        EXPECT_EQ(show_numbers(f), c.flags) << c.word;
    }
}

TEST(BuildOptionList, AValueNeverReachesIntoTheNextWordAndStopsAtN) {
    Words w{"vx", "-l", "5", "-q"};
    EXPECT_EQ(show_numbers(build_option_list(w, 1, "", number_letters, string_letters)), "l=0");
    EXPECT_TRUE(build_option_list(w, 0, string_letters, "/", string_letters).empty());
    EXPECT_TRUE(build_option_list(w, 3, "", "", string_letters).empty());
    Words short_words{"vx", "-l1"};
    EXPECT_EQ(build_option_list(short_words, 9, "", number_letters, string_letters).size(), 1u);
}

// The options of one word in their order, with the number as written and
// as taken, and where a word stops being an option word.
TEST(OptionsInWord, AsTheStoreScansThem) {
    struct Case {
        const char* word;
        const char* expected;  // letter, then [written]=value or [text], blank-separated
    };
    const Case cases[] = {
        {"-l3L-5fa b", "l[3]=3 L[-5]=-5 f[a b]"},
        {"-x70000", "x[70000]=4464"},
        {"-K", "K[]=0"},
        {"-x+a", "x[]=0 +[]=0 a"},
        {"-t1@g-x", "t[1]=1 @ g[-x]"},
        {"-", ""},
    };
    for (const Case& c : cases) {
        std::string got;
        for (const WordOption& o : options_in_word(c.word)) {
            if (!got.empty()) got += ' ';
            got += o.letter;
            if (is_string_letter(o.letter)) got += "[" + std::string(o.written) + "]";
            else if (is_number_letter(o.letter)) got += "[" + std::string(o.written) + "]=" + std::to_string(o.value);
        }
        EXPECT_EQ(got, c.expected) << c.word;
    }
    struct Fault {
        const char* word;
        std::optional<std::size_t> at;
    };
    const Fault faults[] = {{"-a", std::nullopt}, {"-", std::nullopt},  {"-l-3", std::nullopt}, {"-gx-1 y", std::nullopt},
                            {"-l3-4", 3},         {"-a1", 2},           {"--help", 1},          {"plain", 0},
                            {"", 0},              {"-a b", 2}};
    for (const Fault& f : faults) EXPECT_EQ(option_word_fault(f.word), f.at) << f.word;
}

TEST(ResolveCharCodes, JoinsCodesIntoNeighbouringStringOptions) {
    struct Case {
        std::vector<std::string> words;
        const char* expected;
    };
    const Case cases[] = {
        {{"-qab", "-/32", "-qcd"}, "q'ab cd'"},
        {{"-qab", "-/+", "-qcd"}, "q'abcd'"},
        {{"-qab", "-/32", "-rcd"}, "q'ab' r' cd'"},
        {{"-qab", "-/32"}, "q'ab '"},
        {{"-/255$;"}, "$'\xff;'"},
        {{"-/65", "-/66"}, ""},
        {{"-qa", "-/32", "-qb", "-/32", "-qc"}, "q'a b c'"},
        {{"-/65/66q"}, "q'AB'"},
        {{"-qa", "-/0", "-/-5", "-qb"}, "q'ab'"},
        {{"-qa", "-/256", "-qb"}, "q'a'"},  // a code whose low 8 bits are 0 ends the text
        {{"-qa", "-/321", "-qb"}, "q'aAb'"},
    };
    for (const Case& c : cases) {
        Words w{"vx"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        List s = build_string_options(w, w.size() - 1);
        EXPECT_EQ(show(s), c.expected) << c.words[0];
    }
}

TEST(FilterLetterMap, MapsTheTwoValuesToZeroAndOne) {
    Words w{"vx", "-j2", "-j5", "-j1", "-x1", "-j2"};
    OptionStore store = build_option_store(w, w.size() - 1);
    List j = filter_letter_map(store.number_options, 'j', 1, 2);
    EXPECT_EQ(show_numbers(j), "j=1 j=0 j=1");
}

TEST(ListQueries, HasValueAndExtreme) {
    List l;
    for (int v : {3, -2, 0, 7}) {
        ListNode n;
        n.key = 'x';
        n.value = v;
        l.push_back(n);
    }
    EXPECT_EQ(list_has_value(l, 7), 7);
    EXPECT_EQ(list_has_value(l, 0), 1);  // presence of 0 answers 1, never the value
    EXPECT_EQ(list_has_value(l, 5), 0);
    EXPECT_EQ(list_extreme(l, true), 7);
    EXPECT_EQ(list_extreme(l, false), -2);
    EXPECT_EQ(list_extreme(List{}, true), 0);
    EXPECT_EQ(list_has_value(List{}, 0), 0);
}

TEST(ListOperations, ConcatAndInsertMoveNodes) {
    List a, b, c;
    a.push_back(make_node("1"));
    a.push_back(make_node("4"));
    b.push_back(make_node("2"));
    b.push_back(make_node("3"));
    list_insert_after(a, a.begin(), b);
    EXPECT_TRUE(b.empty());
    c.push_back(make_node("5"));
    list_concat(a, c);
    std::string order;
    for (const ListNode& n : a) order += std::string(n.text);
    EXPECT_EQ(order, "12345");
}

TEST(AllocLevel, CountsLiveBlocksAndReturnsToItsStart) {
    const std::int16_t start = alloc_level();
    {
        Words w{"vx", "-qa-long-enough-text-to-leave-the-small-buffer", "-l3", "-a", "-/32", "-rb"};
        OptionStore store = build_option_store(w, w.size() - 1);
        List copy = filter_letters(store.string_options, "qr");
        EXPECT_GT(alloc_level(), start);
    }
    EXPECT_EQ(alloc_level(), start);
}

// Each thread counts its own blocks; those of a thread that ended are
// folded in, so a block taken there and released here leaves no trace.
TEST(AllocLevel, AThreadsBlocksCountOnceItEnds) {
    const std::int16_t start = alloc_level();
    List kept;
    std::thread worker([&kept, start] {
        ThreadAllocations counted;
        kept.push_back(make_node("a text longer than the small buffer of a string"));
        EXPECT_EQ(alloc_level(), static_cast<std::int16_t>(start + 2));  // the node and its text
    });
    worker.join();
    EXPECT_EQ(alloc_level(), static_cast<std::int16_t>(start + 2));
    kept.clear();
    EXPECT_EQ(alloc_level(), start);
}

TEST(FindSub, FindsTheLeftmostOccurrence) {
    struct Case {
        std::string text, pattern;
        bool fold;
        std::size_t end;  // find_end
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"aaab", "aab", false, 4},
        {"aaab", "", false, 0},
        {"", "a", false, 0},
        {"xAbC", "abc", true, 4},
        {"xAbC", "abc", false, 0},
        {"a\0b"s, "\0b"s, false, 3},
        {"\xe4\xc4", "\xc4", true, 2},  // bytes 128-255 never fold
        {"\xe4", "\xc4", true, 0},
        {"VXFILES=a", "VXFILES=", false, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_end(c.text, c.pattern, c.fold), c.end) << c.text << " / " << c.pattern;
    }
}

TEST(ReadNumber16, ReadsLikeALongAndKeepsTheLow16Bits) {
    EXPECT_EQ(read_number16("70000"), 4464);
    EXPECT_EQ(read_number16("65535"), -1);
    EXPECT_EQ(read_number16("  -12x"), -12);
    EXPECT_EQ(read_number16("+7"), 7);
    EXPECT_EQ(read_number16("x"), 0);
    EXPECT_EQ(read_number16(""), 0);
    // Past the range of any long the low 16 bits of the number still count.
    EXPECT_EQ(read_number16("99999999999999999999"), -1);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The byte-by-byte definition the fast search must agree with.
const char* naive_find(const std::string& text, const std::string& pattern, bool fold) {
    if (text.empty() || pattern.empty() || pattern.size() > text.size()) return nullptr;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < pattern.size() &&
               (fold ? fold_upper(text[i + k]) == fold_upper(pattern[k]) : text[i + k] == pattern[k])) {
            ++k;
        }
        if (k == pattern.size()) return text.data() + i;
    }
    return nullptr;
}

TEST(FindSub, AgreesWithTheByteByByteSearch) {
    unsigned seed = 99;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    const char alphabet[] = "aAbB \xe1";
    for (int round = 0; round < 20000; ++round) {
        std::string text, pattern;
        // Mostly lines of a few words; now and then a text past the length
        // where the search changes method, and longer patterns.
        const bool long_one = round % 10 == 0;
        const std::size_t tn = long_one ? next() % 1600 : next() % 40;
        const std::size_t pn = 1 + next() % (long_one ? 40 : 5);
        for (std::size_t i = 0; i < tn; ++i) text += alphabet[next() % 6];
        for (std::size_t i = 0; i < pn; ++i) pattern += alphabet[next() % 6];
        const bool fold = next() % 2;
        EXPECT_EQ(find_sub(text.data(), text.size(), pattern.data(), pattern.size(), fold),
                  naive_find(text, pattern, fold))
            << text << " / " << pattern << " fold " << fold;
        EXPECT_EQ(SubstringSearch(pattern, fold).find_in_block(text.data(), text.size()),
                  naive_find(text, pattern, fold))
            << text << " / " << pattern << " fold " << fold << " (block)";
    }
}

TEST(FindSub, ManyFalseCandidatesStayCorrect) {
    // Every byte is a candidate for the anchor; the search must still find
    // the one real occurrence at the end (through its linear fallback).
    const std::string text = std::string(100000, 'a') + "b";
    const std::string pattern = std::string(50, 'a') + "b";
    const char* hit = find_sub(text.data(), text.size(), pattern.data(), pattern.size(), false);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(hit - text.data()), text.size() - pattern.size());
    EXPECT_EQ(find_sub(text.data(), text.size(), "ab", 2, true), text.data() + text.size() - 2);
    // The same on a text of line length.
    const std::string line = std::string(1000, 'a') + "b";
    hit = find_sub(line.data(), line.size(), pattern.data(), pattern.size(), false);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(hit - line.data()), line.size() - pattern.size());
}

// Texts and patterns of nearly one letter in both cases, where every start
// is a candidate and the search falls back to its linear form, with and
// without case: the hits are those of the byte-by-byte search.
TEST(FindSub, LinearFallbackAgreesWithTheByteByByteSearch) {
    unsigned seed = 4242;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 400; ++round) {
        std::string text, pattern;
        const std::size_t tn = 200 + next() % 6000;
        const std::size_t pn = 2 + next() % 60;
        for (std::size_t i = 0; i < tn; ++i) text += next() % 97 == 0 ? "bB"[next() % 2] : "aA"[next() % 2];
        for (std::size_t i = 0; i < pn; ++i) pattern += next() % 13 == 0 ? "bB"[next() % 2] : "aA"[next() % 2];
        for (const bool fold : {false, true}) {
            EXPECT_EQ(find_sub(text.data(), text.size(), pattern.data(), pattern.size(), fold),
                      naive_find(text, pattern, fold))
                << pattern << " fold " << fold;
            EXPECT_EQ(SubstringSearch(pattern, fold).find_in_block(text.data(), text.size()),
                      naive_find(text, pattern, fold))
                << pattern << " fold " << fold << " (block)";
        }
    }
    // A folded pattern that defeats the filters, on a long text: found at
    // the end (and in linear time, as the unfolded one).
    const std::string text = std::string(200000, 'e') + "T";
    const std::string pattern = std::string(1000, 'E') + "t";
    EXPECT_EQ(find_sub(text.data(), text.size(), pattern.data(), pattern.size(), true),
              text.data() + text.size() - pattern.size());
}

}  // namespace
}  // namespace vx
