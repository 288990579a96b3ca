// Option words: counting them, the @ end mark, finding a letter in them.
#include "options/letters.h"

namespace vx {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool ends_option_words(std::string_view word) {
    for (char c : word) {
        if (is_string_letter(c)) return false;
        if (c == '@') return true;
    }
    return false;
}

// A returned 0 can only mean a missing '-', since faults inside the word start at position 1. A
// lone "-" has no fault.
std::optional<std::size_t> option_word_fault(std::string_view w) {
    if (w.empty() || w[0] != '-') return 0;
    std::size_t p = 1;
    while (p < w.size()) {
        const char c = w[p];
        if (is_string_letter(c)) break;
        if (is_number_letter(c)) {
            // A '-' counts only directly after the letter: for a number letter n, "-n-12" is
            // consumed whole, but in "-n1-2" the second '-' is judged as a letter itself.
            std::size_t q = p + 1;
            while (q < w.size() && (is_digit(w[q]) || (w[q] == '-' && q == p + 1))) ++q;
            p = q;
            continue;
        }
        if (!is_flag_letter(c) && c != '@') return p;
        ++p;
    }
    return std::nullopt;
}

std::size_t option_word_count(const Words& words) {
    std::size_t count = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // The optional tests true even when it holds 0, so a word without '-' ends the count too.
        if (option_word_fault(words[i])) break;
        ++count;
        // The word holding the '@' is itself counted.
        if (ends_option_words(words[i])) break;
    }
    return count;
}

bool letter_in_option_words(std::size_t n, const Words& words, char letter) {
    for (std::size_t i = 1; i <= n && i < words.size(); ++i) {
        const std::string& w = words[i];
        for (std::size_t p = 1; p < w.size(); ++p) {
            // Tested before the comparison, so a string letter is never found here, unlike in
            // OptionScanner::next.
            if (is_string_letter(w[p])) break;
            if (w[p] == letter) return true;
        }
    }
    return false;
}

std::optional<OptionScanner::Hit> OptionScanner::next(const Words& words, std::size_t n, char letter) {
    const std::size_t limit = words.size() < n + 1 ? words.size() : n + 1;
    while (word_ < limit) {
        const std::string& w = words[word_];
        while (pos_ < w.size()) {
            char c = w[pos_];
            if (c == letter) {
                // rest views the string inside words, so it is valid only while that string is
                // unchanged.
                Hit hit{word_, pos_, std::string_view(w).substr(pos_ + 1)};
                // Skips the remainder, so each word yields at most one hit; the next call moves on
                // to the following word.
                pos_ = w.size();
                return hit;
            }
            if (is_string_letter(c)) break;
            ++pos_;
        }
        pos_ = 0;
        ++word_;
    }
    // word_ stays at the limit, so a further search needs reset() first.
    return std::nullopt;
}

}  // namespace vx
