// Random command lines of every option letter in the C locale and in a
// UTF-8 one: on ASCII input and ASCII option texts the two write the same
// bytes; on valid UTF-8 input and option texts the UTF-8 locale writes
// valid UTF-8. A failing line is printed to be replayed with the binary.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "driver/program.h"
#include "fake_system.h"
#include "fresh_process.h"
#include "letter_definitions.h"
#include "options/option_table.h"

namespace vx {
namespace {

struct Result {
    std::string out, err;
    int code = 0;
    bool operator==(const Result&) const = default;
};

Result run(const Words& words, const std::string& input, const std::vector<std::string>& environment) {
    fake::FakeSystem system;
    system.set_input(input);
    fake::fresh_process_state();
    int code = 0;
    try {
        code = run_program(system, words, environment);
    } catch (const fake::FakeExit& e) {
        code = e.code;
    }
    return {system.output(), system.error(), code};
}

// Option words from the table, each letter with a value of its kind. Left
// out: the letters that read or write other files (option files, named
// and found inputs, filewise output, the environment file), and line
// widths below the default (-j with a negative value): the reader cuts
// lines at the width in bytes, inside letters.
std::string random_word(std::mt19937& rng, const std::vector<std::string>& texts) {
    static const char* const numbers[] = {"", "0", "1", "2", "3", "4", "5", "7", "10", "12", "13", "15", "20", "99",
                                          "2-4", "3,5", "32767", "-1", "-2"};
    static const char* const codes[] = {"32", "45", "65", "97", "63", "42", "10", "0"};
    for (;;) {
        const OptionEntry& e = kOptions[rng() % std::size(kOptions)];
        if (e.letters.size() != 1) continue;
        const char letter = e.letters[0];
        if (std::string_view("<fF{+=^uU").find(letter) != std::string_view::npos) continue;
        std::string word = "-" + std::string(1, letter);
        switch (e.mark) {
            case '#': {
                if (letter == '/' || letter == 'k' || letter == 'K') return word + codes[rng() % std::size(codes)];
                std::string n = numbers[rng() % std::size(numbers)];
                if (letter == 'j' && !n.empty() && n[0] == '-') n = "6";
                return word + n;
            }
            case '*': return word + texts[rng() % texts.size()];
            case '?': return word + "a1";
            default: return word;
        }
    }
}

std::string random_input(std::mt19937& rng, const std::vector<std::string>& vocabulary) {
    std::string s;
    for (int line = static_cast<int>(rng() % 12); line > 0; --line) {
        for (int w = static_cast<int>(rng() % 7); w > 0; --w) {
            s += vocabulary[rng() % vocabulary.size()];
            s += rng() % 4 ? " " : "\t";
        }
        s += '\n';
    }
    if (rng() % 3 == 0) s += vocabulary[rng() % vocabulary.size()];  // a last line without a line feed
    return s;
}

Words random_words(std::mt19937& rng, const std::vector<std::string>& texts) {
    Words words{"vx"};
    for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) words.push_back(random_word(rng, texts));
    if (rng() % 4 == 0) words.push_back(texts[rng() % texts.size()]);  // a plain word: a non-grip string
    return words;
}

std::string replay(const Words& words, const std::string& input, const char* locale) {
    std::string line = "printf '%s' '" + input + "' | LC_ALL=" + locale + " vx";
    for (std::size_t i = 1; i < words.size(); ++i) line += " '" + words[i] + "'";
    return line;
}

TEST(LocaleModes, AsciiInputIsTheSameInBoth) {
    const std::vector<std::string> texts = {"", "a", "b", "ab", "A", "a*", "?", "*", "x y", "#", "\t", "-", "a?b",
                                            "the", "THE", "s", "K", "i", "I"};
    const std::vector<std::string> vocabulary = {"a", "b", "ab", "the", "The", "THE", "x", "sKi", "12", "#", "a*b"};
    std::mt19937 rng(2026);
    for (int i = 0; i < 1500; ++i) {
        const Words words = random_words(rng, texts);
        const std::string input = random_input(rng, vocabulary);
        const Result c = run(words, input, {"LC_ALL=C"});
        const Result utf8 = run(words, input, {"LC_ALL=C.UTF-8"});
        ASSERT_EQ(c, utf8) << "replay: " << replay(words, input, "C.UTF-8") << "\nC: " << c.out << "\nUTF-8: " << utf8.out;
    }
}

TEST(LocaleModes, ValidInputGivesValidOutput) {
    const std::vector<std::string> texts = {"",   "a",  "é",     "É",    "ÉTÉ", "σ",  "Σ",   "ς",   "中",
                                            "😀", "?",  "*é",    "?中?", "ß",   "ẞ",  "ſ",   "k",   "\u212A",
                                            "x y", "#", "e\xcc\x81", "ὀ", "\xc8\xba", "Ω", "é é", "\t"};
    const std::vector<std::string> vocabulary = {"été", "ÉTÉ", "straße", "ΣΟΦΌΣ", "σοφός", "中文", "😀", "e\xcc\x81",
                                                 "\xc8\xba", "ſ", "\u212A", "abc", "ὀδός", "ﬁ", "x"};
    std::mt19937 rng(2027);
    int runs_with_output = 0;
    for (int i = 0; i < 1500; ++i) {
        const Words words = random_words(rng, texts);
        const std::string input = random_input(rng, vocabulary);
        const Result r = run(words, input, {"LC_ALL=C.UTF-8"});
        if (!r.out.empty()) ++runs_with_output;
        ASSERT_TRUE(fake::valid_utf8(r.out)) << "replay: " << replay(words, input, "C.UTF-8") << "\nout: " << r.out;
        ASSERT_TRUE(fake::valid_utf8(r.err)) << "replay: " << replay(words, input, "C.UTF-8") << "\nerr: " << r.err;
    }
    EXPECT_GT(runs_with_output, 500);
}

}  // namespace
}  // namespace vx
