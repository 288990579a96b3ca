// The multi-string search that ignores the case of UTF-8 letters against
// the search of each string on its own by the letter-by-letter definition:
// what it finds is an occurrence, none ends at or before it, and it finds
// none only where there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8_multi_search.h"
#include "letter_definitions.h"

namespace vx {
namespace {

struct Random {
    unsigned seed;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; }
};

// Checks one search of the text (by find, by find_letters, and by
// find_ascii on ASCII text); a failure names the strings and the text.
void expect_agrees(const std::string& text, const std::vector<std::string>& strings) {
    const std::vector<std::string_view> views(strings.begin(), strings.end());
    ASSERT_TRUE(FoldedMultiSearch::accepts(views));
    const FoldedMultiSearch search(views);
    std::size_t first_end = text.size() + 1;
    for (const std::string& s : strings) {
        const Found f = fake::folded_find_definition(text, s);
        if (f) first_end = std::min(first_end, static_cast<std::size_t>(f.at - text.data()) + f.length);
    }
    std::string where = "strings";
    for (const std::string& s : strings) where += " [" + s + "]";
    where += " text [" + text.substr(0, 300) + "]";
    std::vector<const char*> hits = {search.find(text.data(), text.size()),
                                     search.find_letters(text.data(), text.size())};
    if (is_ascii(text)) hits.push_back(search.find_ascii(text.data(), text.size()));
    const char* const end = text.data() + text.size();
    for (const char* hit : hits) {
        if (first_end > text.size()) {
            EXPECT_EQ(hit, nullptr) << where;
            continue;
        }
        ASSERT_NE(hit, nullptr) << where;
        const std::size_t at = static_cast<std::size_t>(hit - text.data());
        // An occurrence starts at a letter boundary, where the definition
        // finds it first in the text from there.
        const std::string from = text.substr(at);
        const bool occurs = is_letter_boundary(text.data(), hit, end) &&
                            std::any_of(strings.begin(), strings.end(), [&](const std::string& s) {
                                return fake::folded_find_definition(from, s).at == from.data();
                            });
        EXPECT_TRUE(occurs) << "no string at " << at << ": " << where;
        EXPECT_GT(first_end, at) << "an occurrence ends at " << first_end << ", before " << at << ": " << where;
    }
}

// Places that decide the answer: strings whose letters change length with
// their case, an occurrence of one string inside or across another's,
// strings of caseless letters, of bytes that start no sequence, and ASCII
// text, where only strings that fold to ASCII can occur.
TEST(FoldedMultiSearch, Cases) {
    const std::string pad(100, '.');
    struct Case {
        std::vector<std::string> strings;
        std::string text;
    };
    const Case cases[] = {
        {{"strasse", "σοφός"}, "xx STRAſSE"},
        {{"σοφός", "strasse"}, "ΣΟΦΌΣ strasse"},
        {{"kelvin", "東京"}, pad + "\u212Aelvin 東京"},
        {{"\u212Aelvin", "zz"}, "KELVIN"},
        {{"ſa", "ı"}, "SA I"},
        {{"é", "sé"}, "the SEA"},
        {{"abcdéf", "cd"}, "abcdéF"},
        {{"xbcdéf", "cd", "bcdéf"}, pad + "xbcdÉf"},
        {{"éa", "aé"}, "ééaé"},
        {{"\xa9", "é"}, "\xc3\xa9 \xa9"},
        {{"\xa9", "zz"}, "\xc3\xa9"},
        {{"\xe4\xb8 ", "中"}, "a\xe4\xb8 \xe4\xb8\xad"},
        {{"straße", "ΣΟΦΌΣ"}, "strasse STRAẞE"},
        {{"ÉCOLE", "Ελλάδα", "東京"}, pad + "école\n" + pad + "ΕΛΛΆΔΑ"},
        {{"σσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσσx", "ΣΣΣy"}, std::string(4000, 'a') + "ςςςy"},
    };
    for (const Case& c : cases) expect_agrees(c.text, c.strings);
}

// Random sets of strings over small alphabets of letters that fold
// together, in random text, so that anchors are found often, fail late
// and overlap; now and then strings taken from the text in the other case.
TEST(FoldedMultiSearch, AgreesWithTheDefinition) {
    Random next{57};
    for (int round = 0; round < 3000; ++round) {
        const std::size_t alphabet = 2 + next() % (std::size(fake::kFoldingLetters) - 1);
        const std::string text = fake::random_folding_text(next, alphabet);
        std::vector<std::string> strings(1 + next() % (round % 4 == 0 ? 40 : 6));
        for (std::string& s : strings) s = fake::random_folding_pattern(next, text, alphabet);
        expect_agrees(text, strings);
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

// Anchors that are found everywhere and fail late hand the search over to
// the search of each string, which still finds the first occurrence of
// any in time linear in the text.
TEST(FoldedMultiSearch, AnchorsThatKeepFailing) {
    std::string text, zq;
    for (int i = 0; i < 100000; ++i) text += "zq";
    for (int i = 0; i < 150; ++i) zq += "ZQ";
    text += "ézqe";
    const std::vector<std::string> strings = {zq + "E", "ÉZQE", "xx"};
    const std::vector<std::string_view> views(strings.begin(), strings.end());
    const FoldedMultiSearch search(views);
    const char* hit = search.find_letters(text.data(), text.size());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(hit - text.data()), 200000u);
}

}  // namespace
}  // namespace vx
