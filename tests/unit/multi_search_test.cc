// The multi-string search, by each of its methods, against the byte-by-byte
// definition: what it finds is an occurrence of the string it names, no
// occurrence lies wholly before it, and it finds none only where there is
// none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/multi_search.h"

namespace vx {
namespace {

struct Random {
    unsigned seed;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; }
};

bool occurs_at(const std::string& text, std::size_t at, const std::string& s, bool fold) {
    if (s.size() > text.size() - at) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (fold ? fold_upper(text[at + i]) != fold_upper(s[i]) : text[at + i] != s[i]) return false;
    }
    return true;
}

// Where the earliest occurrence ends (text.size() + 1 for none), and
// whether some string occurs at the given start.
std::size_t earliest_end(const std::string& text, const std::vector<std::string>& strings, bool fold) {
    std::size_t best = text.size() + 1;
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const std::string& s : strings) {
            if (occurs_at(text, at, s, fold)) best = std::min(best, at + s.size());
        }
    }
    return best;
}

std::vector<MultiSearch::Method> methods() {
    std::vector<MultiSearch::Method> m{MultiSearch::Method::automaton};
    if (MultiSearch::filter_available()) m.push_back(MultiSearch::Method::filter);
    return m;
}

// Checks one search of text against the definition, and that the string
// it names begins where it found one; a failure names the method, the
// strings and the text.
void expect_agrees(const std::string& text, const std::vector<std::string>& strings, bool fold,
                   MultiSearch::Method method) {
    const std::vector<std::string_view> views(strings.begin(), strings.end());
    ASSERT_TRUE(MultiSearch::accepts(views, fold));
    const MultiSearch search(views, fold, method);
    if (method == MultiSearch::Method::filter && strings.size() <= FingerprintFilter::kMostStrings) {
        EXPECT_EQ(search.method(), MultiSearch::Method::filter);
    }
    std::size_t which = strings.size();
    const char* hit = search.find(text.data(), text.size(), which);
    EXPECT_EQ(search.find(text.data(), text.size()), hit);
    const std::size_t first_end = earliest_end(text, strings, fold);
    std::string shown;
    for (const std::string& s : strings) shown += "[" + s + "]";
    const std::string where = "method " + std::to_string(static_cast<int>(search.method())) + " fold " +
                              std::to_string(fold) + " strings " + shown + " text [" + text.substr(0, 200) + "]";
    if (first_end > text.size()) {
        EXPECT_EQ(hit, nullptr) << where;
        return;
    }
    ASSERT_NE(hit, nullptr) << where;
    const std::size_t at = static_cast<std::size_t>(hit - text.data());
    ASSERT_LT(which, strings.size()) << where;
    EXPECT_TRUE(occurs_at(text, at, strings[which], fold)) << "string " << which << " not at " << at << ": " << where;
    EXPECT_GT(first_end, at) << "an occurrence ends at " << first_end << ", before " << at << ": " << where;
}

// Random sets of 1 to 40 strings over small alphabets (so that strings
// overlap, share prefixes and are suffixes of each other), with high
// bytes, NUL and both cases, in random texts the length of lines and of
// blocks.
TEST(MultiSearch, AgreesWithTheByteByByteDefinition) {
    Random next{77};
    const std::string alphabets[] = {"ab", "abc \n", std::string("aAbBzZ\xe1\xc1\0 ", 11), "etaoin shrdlu"};
    for (int round = 0; round < 3000; ++round) {
        const std::string& alphabet = alphabets[next() % 4];
        const std::size_t count = 1 + next() % (round % 3 == 0 ? 40 : 12);
        std::vector<std::string> strings(count);
        for (std::string& s : strings) {
            const std::size_t n = 1 + next() % (next() % 8 == 0 ? 40 : 5);
            for (std::size_t i = 0; i < n; ++i) s += alphabet[next() % alphabet.size()];
        }
        // The text of random bytes, or of pieces of the strings (their
        // starts, whole or with a byte changed) between random bytes, so
        // that candidates come close to an occurrence.
        std::string text;
        const std::size_t n = next() % 2 ? next() % 80 : next() % 3000;
        const bool pieces = next() % 2;
        while (text.size() < n) {
            if (pieces && next() % 3 == 0) {
                std::string piece = strings[next() % count];
                piece.resize(1 + next() % piece.size());
                if (next() % 2) piece[next() % piece.size()] = alphabet[next() % alphabet.size()];
                text += piece;
            } else {
                text += alphabet[next() % alphabet.size()];
            }
        }
        const bool fold = next() % 2;
        for (MultiSearch::Method method : methods()) expect_agrees(text, strings, fold, method);
    }
}

// The cases that decide where a filter's candidates lie: strings shorter
// than the fingerprints, fingerprints inside the strings, occurrences at
// the very start and end, and texts shorter than a vector step.
TEST(MultiSearch, EdgeCases) {
    struct Case {
        std::vector<std::string> strings;
        std::string text;
        bool fold;
    };
    const std::string block(100, '.');
    const Case cases[] = {
        {{"a", "zephyrine"}, "xx a", false},
        {{"zephyrine", "qq"}, block + "ZEPHYRINE" + block, true},
        {{"zephyrine", "qq"}, block + "ZEPHYRINE" + block, false},
        {{"ab", "b"}, "ab", false},
        {{"xyz", "abc"}, "abc" + block, false},
        {{"xyz", "abc"}, block + "abc", false},
        {{"xyz", "abc"}, block + "ab", false},
        {{"abcdef", "cd"}, "abcdef", false},
        {{"the of", "people year"}, block + "and people year the\n" + block, false},
        {{"x\n", "\ny"}, "ax\nyb", false},
        {{"abcdefghijklmnop", "zz"}, block + "abcdefghijklmnoX" + block + "abcdefghijklmnop", false},
        {{"abcdefghijklmnop", "zz"}, block + "ABCDEFGHIJKLMNOX" + block + "abcdefghijklmnoP", true},
        {{"abcdefgh", "zz"}, block + "abcdefgX" + block + "ABCDEFGH", true},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}, block + "16", false},
        {{std::string(1, '\xff'), std::string("\0\0", 2)}, std::string("ab\0\0", 4), false},
    };
    for (const Case& c : cases) {
        for (MultiSearch::Method method : methods()) expect_agrees(c.text, c.strings, c.fold, method);
    }
}

// Sets that defeat the filter (every start a candidate that fails) still
// give the right answer, and in linear time: the search hands over to the
// automaton.
TEST(MultiSearch, ManyFalseCandidates) {
    const std::string text = std::string(200000, 'a') + "b";
    const std::vector<std::string> strings = {std::string(300, 'a') + "b", std::string(40, 'a') + "c", "aac"};
    for (MultiSearch::Method method : methods()) {
        for (bool fold : {false, true}) {
            const std::vector<std::string_view> views(strings.begin(), strings.end());
            const MultiSearch search(views, fold, method);
            EXPECT_EQ(search.find(text.data(), text.size()), text.data() + text.size() - 301);
        }
    }
}

TEST(MultiSearch, AcceptsBoundedSets) {
    const std::vector<std::string_view> none;
    EXPECT_FALSE(MultiSearch::accepts(none, false));
    const std::vector<std::string_view> with_empty = {"a", ""};
    EXPECT_FALSE(MultiSearch::accepts(with_empty, false));
    // Long strings of every byte value: too large an automaton.
    std::string every;
    for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
    std::vector<std::string> large(100, std::string());
    for (std::string& s : large) {
        for (int r = 0; r < 2; ++r) s += every;
    }
    const std::vector<std::string_view> large_views(large.begin(), large.end());
    EXPECT_FALSE(MultiSearch::accepts(large_views, false));
    const std::vector<std::string_view> fine(large_views.begin(), large_views.begin() + 10);
    EXPECT_TRUE(MultiSearch::accepts(fine, false));
}

}  // namespace
}  // namespace vx
