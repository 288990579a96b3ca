// Which words of a command line are option words, by the classes of the
// option letters, and the scanner that finds an option letter in them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/option_table.h"

namespace vx {

// A command line: word 0 is the program path, then the words.
using Words = std::vector<std::string>;

// Whether the byte is a letter of that class (from the option table).
inline bool is_flag_letter(char c) { return letter_class(c) == LetterClass::flag; }
inline bool is_number_letter(char c) { return letter_class(c) == LetterClass::number; }
inline bool is_string_letter(char c) { return letter_class(c) == LetterClass::string; }

// 1 when c is not NUL and occurs in the set.
inline bool letter_in_set(std::string_view set, char c) {
    return c != '\0' && set.find(c) != std::string_view::npos;
}

// The number of option words at the start of the vector, from word 1 on.
std::size_t option_word_count(const Words& words);

// Where a word fails to be an option word: 0 when it does not begin with
// '-', else the position of the first byte before its first string letter
// that is no option letter, no '@' and no digit (or '-' right after the
// letter) that a number letter takes. None for an option word.
std::optional<std::size_t> option_word_fault(std::string_view word);

// Whether @ stands in the word before its first string letter.
bool ends_option_words(std::string_view word);

// Whether one of words 1..n holds the letter before its first string letter.
bool letter_in_option_words(std::size_t n, const Words& words, char letter);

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
    std::optional<Hit> next(const Words& words, std::size_t n, char letter);

private:
    std::size_t word_ = 1;
    std::size_t pos_ = 0;
};

}  // namespace vx
