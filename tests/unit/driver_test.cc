// Option words, the letter scanner and option-file line splitting.
#include <gtest/gtest.h>

#include "driver/option_file.h"
#include "fake_system.h"
#include "platform/stream.h"
#include "base/bytes.h"
#include "options/letters.h"

namespace vx {
namespace {

// Checks how a command line is taken apart: how many leading words are options, where a letter
// stands among them, and how a line of an option file becomes words. The lists built here start
// with the program name, so the first argument has index 1 and an option count is also the index
// of the last option word. The letter functions take that count and look no further.
Words words_of(std::initializer_list<const char*> w) {
    Words out{"vx"};
    for (const char* s : w) out.emplace_back(s);
    return out;
}

TEST(OptionWordCount, Examples) {
    struct Case {
        std::initializer_list<const char*> words;
        std::size_t expected;
    };
    const Case cases[] = {
        {{}, 0},
        {{"-a", "-b", "foo", "bar"}, 2},
        {{"-l3-4", "foo"}, 0},   // the - after the digits is not directly after l
        {{"-l-3", "foo"}, 1},
        {{"-a@", "-b", "foo"}, 1},  // @ marks the last option word
        {{"-q@x", "-b", "foo"}, 2}, // @ inside the text of -q is no end mark
        {{"-", "x"}, 1},
        {{"--", "x"}, 0},
        {{"-a5"}, 0},            // a digit after a flag letter
        {{"-x+", "y"}, 1},
        {{"-a", "-?"}, 1},
        {{"-@", "-?"}, 1},
        {{"x", "-a"}, 0},
    };
    for (const Case& c : cases) {
        Words w = words_of(c.words);
        // With no arguments only the program name is there, so w[1] must not be read.
        EXPECT_EQ(option_word_count(w), c.expected) << (w.size() > 1 ? w[1] : "(none)");
    }
}

TEST(OptionScanner, FindsLetterOnlyBeforeTheFirstStringLetter) {
    Words w = words_of({"-a", "-;x", "-q;", "-<f", "-b", "plain;"});
    // The sixth word has no leading - and ends the options, so its ; is out of reach.
    const std::size_t n = option_word_count(w);
    ASSERT_EQ(n, 5u);
    OptionScanner s;
    s.reset();
    auto hit = s.next(w, n, ';');
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->word, 2u);
    EXPECT_EQ(hit->rest, "x");
    EXPECT_FALSE(s.next(w, n, ';'));  // the ; of -q; is its text
    // next goes on from the last hit, so a search for another letter must start over to see all
    // the words.
    s.reset();
    hit = s.next(w, n, '<');
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->word, 4u);
}

TEST(LetterInOptionWords, StopsAtTheFirstStringLetter) {
    Words w = words_of({"-ah", "-gH", "foo"});
    EXPECT_TRUE(letter_in_option_words(2, w, 'h'));
    // g takes the rest of its word as text, so the H in -gH is no option letter, whereas a does
    // not and the h in -ah counts.
    EXPECT_FALSE(letter_in_option_words(2, w, 'H'));
    EXPECT_FALSE(letter_in_option_words(0, w, 'h'));
}

TEST(IsBlankLine, BlanksTabsLineFeeds) {
    EXPECT_TRUE(is_blank_line(""));
    EXPECT_TRUE(is_blank_line(" \t\n"));
    // A carriage return is not blank, so an empty line with a CR LF ending does not pass as blank.
    EXPECT_FALSE(is_blank_line(" \r\n"));
    EXPECT_FALSE(is_blank_line("x"));
}

TEST(SplitOptionLine, Examples) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // A quote ends the word before it and starts a new one, so -g"a b" gives two words. A
    // backslash is dropped only before a quote, and an unclosed quote keeps the line feed in its
    // word.
    const Case cases[] = {
        {"", {}},
        {"   \t \n", {}},
        {"-a -b foo\n", {"-a", "-b", "foo"}},
        {"\"-ga b\" -x1\n", {"-ga b", "-x1"}},
        {"-g\"a b\"\n", {"-g", "a b"}},
        {"say \\\"hi\\\"\n", {"say", "\"hi\""}},
        {"\"\" x\n", {"", "x"}},
        {"\"abc\n", {"abc\n"}},
        {"a\tb", {"a", "b"}},
        {"ab\"cd ef\"gh", {"ab", "cd ef", "gh"}},
        {"\"a \\\" b\"", {"a \" b"}},
        {"a\\b", {"a\\b"}},
        {"ab\"", {"ab", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_option_line(c.line), c.words) << "line: " << c.line;
    }
}

TEST(SplitOptionLine, TooManyWordsEndTheProcess) {
    fake::FakeSystem system;
    // split_option_line is given no system, so the scope puts the fake one in place; its exit
    // arrives as a FakeExit exception and its error text can be read afterwards.
    platform::SystemScope scope(system);
    std::string line;
    for (int i = 0; i < 32768; ++i) line += "a ";
    try {
        split_option_line(line);
        // Reached only if the call returns, which would mean that too many words were accepted.
        ADD_FAILURE() << "the process goes on";
    } catch (const fake::FakeExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(system.error(), "\nCMD too long.");
}

}  // namespace
}  // namespace vx
