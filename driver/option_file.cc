// Splitting an option-file line into words the way a command interpreter does.
#include "driver/option_file.h"

#include "platform/process.h"

namespace vx {

namespace {
bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr std::size_t kMaxWords = 32767;
}  // namespace

// A cursor walks the line. Separators between words are dropped. A quote
// opening a word groups it up to the closing quote; a quote inside an
// unquoted word ends that word and opens a quoted one directly after it;
// a closing quote ends the word. A backslash before a quote is dropped and
// the quote kept as an ordinary character, inside and outside quotes.
Words split_option_line(std::string_view line) {
    Words words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    auto add = [&](std::string word) {
        if (words.size() + 1 > kMaxWords) platform::exit_with_message("\nCMD too long.", 1);
        words.push_back(std::move(word));
    };
    while (i < n) {
        while (i < n && is_separator(line[i])) ++i;
        if (i >= n) break;
        bool quoted = false;
        if (line[i] == '"') {
            quoted = true;
            ++i;
            if (i >= n) break;
        }
        // Words that follow one another through quotes, with no separator.
        for (;;) {
            std::string word;
            bool reopened = false;
            while (i < n) {
                const char c = line[i];
                if (c == '"') {
                    if (!word.empty() && word.back() == '\\') {
                        word.back() = '"';
                        ++i;
                        continue;
                    }
                    // The quote becomes a blank that ends the word.
                    ++i;
                    if (quoted) {
                        quoted = false;
                    } else {
                        quoted = true;
                        reopened = true;
                    }
                    break;
                }
                if (!quoted && is_separator(c)) break;
                word.push_back(c);
                ++i;
            }
            add(std::move(word));
            if (!reopened) break;
        }
    }
    return words;
}

}  // namespace vx
