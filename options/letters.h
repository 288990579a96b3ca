// The three classes of option letters, which words of a command line are
// option words, and the scanner that finds an option letter in them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A command line: word 0 is the program path, then the words.
using Words = std::vector<std::string>;

// The letter classes: flags take no value, number letters take the number
// written directly after them, string letters take the rest of the word.
inline constexpr std::string_view flag_letters = "hHvVa";
inline constexpr std::string_view number_letters = "lLsSiIoOkKCMjJNnwWxX#/G+.cyYtT=&zZ!{";
inline constexpr std::string_view string_letters = "beBEqrQRdDgmuUpPfF^:<~;A$*`[]}()";

struct LetterClasses {
    std::string_view flags = flag_letters;
    std::string_view numbers = number_letters;
    std::string_view strings = string_letters;
};

// 1 when c is not NUL and occurs in the set.
inline bool letter_in_set(std::string_view set, char c) {
    return c != '\0' && set.find(c) != std::string_view::npos;
}

// The number of option words at the start of the vector, from word 1 on.
std::size_t option_word_count(const Words& words, const LetterClasses& classes = {});

// Whether @ stands in the word before its first string letter.
bool ends_option_words(std::string_view word, std::string_view strings);

// Whether one of words 1..n holds the letter before its first string letter.
bool letter_in_option_words(std::size_t n, const Words& words, std::string_view strings, char letter);

// Finds, word by word, the option words that hold a letter at or before
// their first string letter.
class OptionScanner {
public:
    struct Hit {
        std::size_t word;       // index of the word that holds the letter
        std::size_t position;   // position of the letter in it
        std::string_view rest;  // the text after the letter
    };

    void reset() {
        word_ = 1;
        pos_ = 0;
    }
    std::optional<Hit> next(const Words& words, std::size_t n, std::string_view strings, char letter);

private:
    std::size_t word_ = 1;
    std::size_t pos_ = 0;
};

}  // namespace vx
