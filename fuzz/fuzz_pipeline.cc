// The line pipeline with random option sets: up to 16 option words built
// from the option table (each letter with a value of its kind) over random
// input lines, read from standard input (in the C locale and in a UTF-8
// one) and from a file. Every run must end, release what it took and close
// what it opened.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "options/option_table.h"

namespace {

constexpr std::array<std::string_view, 18> kNumbers = {"",  "0",  "1",  "2",     "3",      "4",     "5",   "7",   "10",
                                                       "-1", "-2", "99", "32767", "-32768", "65537", "2-4", "3,5", "20"};
constexpr std::array<std::string_view, 16> kTexts = {"",  "a",  "b", "ab", "a*", "?", "*",  "x y",
                                                     "#", "\t", "A", "-",  ";",  "a?b", "*b*", "//1"};
constexpr std::array<std::string_view, 5> kCharNumbers = {"a1", "x", ",2", "#0", ".3"};

std::vector<std::string> option_words() {
    std::vector<std::string> words;
    for (const vx::OptionEntry& e : vx::kOptions) {
        if (e.letters.size() != 1) continue;  // the help's joined entries repeat single letters
        words.push_back(std::string("-") + e.letters[0]);
    }
    return words;
}

std::string value_for(char mark, unsigned char pick) {
    switch (mark) {
        case '#': return std::string(kNumbers[pick % kNumbers.size()]);
        case '*': return std::string(kTexts[pick % kTexts.size()]);
        case '?': return std::string(kCharNumbers[pick % kCharNumbers.size()]);
        default: return "";
    }
}

char mark_of(char letter) {
    for (const vx::OptionEntry& e : vx::kOptions) {
        if (e.letters.size() == 1 && e.letters[0] == letter) return e.mark;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx;
    static const std::vector<std::string> letters = option_words();
    if (size < 1) return 0;
    const std::size_t count = data[0] % 17;
    if (size < 1 + 2 * count) return 0;
    Words words;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& word = letters[data[1 + 2 * i] % letters.size()];
        const char letter = word[1];
        // Option files, input files named and renamed outputs would leave
        // the lines of this input; so would -; (a second run reading nothing).
        if (letter == '<' || letter == '{' || letter == ';' || letter == 'F' || letter == 'f' || letter == '+') continue;
        words.push_back(word + value_for(mark_of(letter), data[2 + 2 * i]));
    }
    const std::string input(reinterpret_cast<const char*>(data) + 1 + 2 * count, size - 1 - 2 * count);

    {
        fake::FakeSystem system;
        system.set_input(input);
        Words all{"vx"};
        all.insert(all.end(), words.begin(), words.end());
        fuzz::run_in_memory(system, all);
    }
    {
        // Letters as UTF-8 characters, from a UTF-8 locale.
        fake::FakeSystem system;
        system.set_input(input);
        Words all{"vx"};
        all.insert(all.end(), words.begin(), words.end());
        fuzz::run_in_memory(system, all, {"LC_ALL=C.UTF-8"});
    }
    {
        fake::FakeSystem system;
        system.add_file("in", input);
        Words all{"vx", "-fin"};
        all.insert(all.end(), words.begin(), words.end());
        fuzz::run_in_memory(system, all);
    }
    return 0;
}
