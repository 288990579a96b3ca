// The option store of a run: option words scanned into string, number and
// flag lists, and the char codes of -/# resolved into the string options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "options/letters.h"
#include "base/list.h"

namespace vx {

// A list of option nodes from words 1..n (never past the last word): text
// letters take the rest of the word, number letters the number after them,
// stop letters end the word. Empty when both letter sets are empty.
List build_option_list(const Words& words, std::size_t n, std::string_view text_letters,
                       std::string_view value_letters, std::string_view stop_letters);

// One option of an option word, in the order the word holds them.
struct WordOption {
    char letter;               // the option letter, or '@' for the end mark
    std::string_view written;  // the text of a string letter, the number as written after a
                               // number letter (digits, perhaps a '-' first; may be empty)
    std::int16_t value = 0;    // a number letter's value as the store takes it
};

// The options of one option word as the store scans it.
std::vector<WordOption> options_in_word(std::string_view word);

// Removes the char-code nodes (key '/', no text) and puts their characters
// into the neighbouring string options.
void resolve_char_codes(List& string_options);

struct OptionStore {
    List string_options;
    List number_options;
    List flag_options;
};

// The store of a run's first n words, char codes resolved.
OptionStore build_option_store(const Words& words, std::size_t n);

// The string options alone, as the driver builds them to find -< files.
List build_string_options(const Words& words, std::size_t n);

}  // namespace vx
