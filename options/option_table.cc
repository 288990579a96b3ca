// The option table as a span, options as the help writes them, and the
// values that do something for the letters of which only some do.
#include "options/option_table.h"

namespace vx {

// Turns the values text of a table entry into number spans, and answers from them whether a value
// does something and how the values read in words. value_spans does the parsing; value_counts and
// values_in_words each call it afresh, so no result is kept between calls. Both treat an entry
// without values and one whose text does not parse alike: every value counts.
std::span<const OptionEntry> option_table() { return kOptions; }

std::string option_written(const OptionEntry& e) {
    std::string s = "-";
    s += e.letters;
    if (e.mark != 0) s += e.mark;
    return s;
}

namespace {

// A number of the values text at p, digits only; none without a digit.
std::optional<std::int32_t> number_at(std::string_view text, std::size_t& p) {
    const std::size_t start = p;
    std::int32_t n = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && n < 100000) n = n * 10 + (text[p++] - '0');
    // The loop stops once n reaches 100000, so n stays below 1000000 and cannot overflow before
    // this test refuses it.
    if (p == start || n > 32767) return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::vector<ValueSpan>> value_spans(const OptionEntry& e) {
    std::vector<ValueSpan> spans;
    const std::string_view text = e.values;
    std::size_t p = 0;
    while (p < text.size()) {
        if (!spans.empty()) {
            // Exactly one blank parts two items; after a second or a trailing blank number_at
            // finds no digit, and the whole text is refused.
            if (text[p] != ' ') return std::nullopt;
            ++p;
        }
        if (text.substr(p, 2) == "<0") {
            spans.push_back({-32768, -1});
            p += 2;
            continue;
        }
        const std::optional<std::int32_t> first = number_at(text, p);
        if (!first) return std::nullopt;
        std::optional<std::int32_t> last = first;
        if (p < text.size() && text[p] == '-') {
            ++p;
            last = number_at(text, p);
            if (!last || *last < *first) return std::nullopt;
        }
        // A lone number is a span of one: "0-13 99" gives {0, 13} and {99, 99}.
        spans.push_back({*first, *last});
    }
    return spans;
}

bool value_counts(const OptionEntry& e, std::int16_t value) {
    const std::optional<std::vector<ValueSpan>> spans = value_spans(e);
    if (!spans || spans->empty()) return true;
    for (const ValueSpan& s : *spans) {
        if (value >= s.first && value <= s.last) return true;
    }
    return false;
}

std::string values_in_words(const OptionEntry& e) {
    const std::optional<std::vector<ValueSpan>> spans = value_spans(e);
    if (!spans || spans->empty()) return "every value";
    std::string out;
    for (std::size_t i = 0; i < spans->size(); ++i) {
        const ValueSpan& s = (*spans)[i];
        if (i > 0) out += i + 1 == spans->size() ? " and " : ", ";
        if (s.last < 0) out += "values below 0";
        else if (s.first == s.last) out += std::to_string(s.first);
        else out += std::to_string(s.first) + " to " + std::to_string(s.last);
    }
    return out;
}

}  // namespace vx
