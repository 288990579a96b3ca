// The exit code of a run: the events the stages report, the selector that
// turns one kind of event (or all) into 2, and the rules at the run's end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vx {

// The events a run reports; the -x value that selects each is its number,
// and kSelectors below says what each means.
enum class Event : std::int16_t {
    empty_input = 1,
    marker = 2,
    letter_gaps = 3,
    word_gaps = 4,
    delimiters = 5,
    unchanged = 6,
    gripped = 7,
    mask = 8,
    tab = 9,
    trimmed = 10,
    joined = 11,
    absorbed = 12,
    each_char = 13,
    limit = 14,
    blank_dropped = 15,
    nongrip_drop = 16,
    environment = 17,
    name_admitted = 18,
    file_opened = 19,
    grip_drop = 21,
};

// One value of -x: its number and what makes the code 2 (for 0 and 20,
// what the selector does instead). The short names are in the -x help.
struct SelectorEntry {
    std::int16_t number;
    std::string_view meaning;
};

// Every selector in order; the manual page lists them from here.
inline constexpr SelectorEntry kSelectors[] = {
    {0, "any of the events below (all but 20)"},
    {1, "no line passed the input range in the run, or -N0 met an empty input file"},
    {2, "a -p or -P marker matched a line"},
    {3, "the letter ranges of -l and -L removed characters"},
    {4, "the word ranges of -s and -S removed characters"},
    {5, "a -d/-D delimiter pair cut a piece from a line"},
    {6, "a replacement pass left a line unchanged"},
    {7, "a line was gripped by -g"},
    {8, "a -m mask matched"},
    {9, "-t0 replaced a tab"},
    {10, "-T trimmed characters"},
    {11, "-Y joined a newline"},
    {12, "a line reached the -a stage"},
    {13, "a line reached the -A stage"},
    {14, "the -N output limit was reached"},
    {15, "-y0 or -y1 dropped a blank line"},
    {16, "a line was dropped by a -~ string or a plain word"},
    {17, "an edit of the environment block under -= failed"},
    {18, "an input name passed the -* and -` masks"},
    {19, "an input file that passed the masks opened"},
    {20, "not an event: the code is the -# base plus the number of lines written (with -# given twice, the "
     "lines read), whatever else happened"},
    {21, "a line was dropped by the grip (not gripped, and outside the -! window)"},
};

// Selector 0 selects every event; selector 20 makes the code a line count.
inline constexpr std::int16_t select_all = 0;
inline constexpr std::int16_t select_count = 20;

// The run's exit code under construction: 0 at the start of every run.
class ExitCode {
public:
    // The -x selector; none when -x is not given.
    explicit ExitCode(std::optional<std::int16_t> selector = std::nullopt) : selector_(selector) {}

    // The code becomes 2 when the selector is the event's number or 0.
    void note_event(Event e) {
        if (selects(e)) code_ = 2;
    }
    bool selects(Event e) const {
        return selector_ && (*selector_ == select_all || *selector_ == static_cast<std::int16_t>(e));
    }

    // The end-of-run rules, applied by the run in this order.

    // Selector 1 (or 0): no line passed the input range test, unless the
    // output limit is 0 (that limit tests its inputs itself).
    void end_empty_input(bool line_taken, std::int16_t output_limit);

    // Selector 20: the counted number of the run's end (the -# base plus,
    // in numbering mode 2, the lines taken from the input, otherwise the
    // lines written), in 16-bit arithmetic, replacing whatever was set.
    void end_line_count(std::int32_t counted_number);

    // An environment assignment failed: selector 17 (or 0).
    void end_environment_failure() { note_event(Event::environment); }

    // -$: the key reader's result, whatever was set before.
    void end_key(std::int16_t key_result) { code_ = key_result; }

    // -.: the sum of the values, whatever was set before.
    void end_forced(std::int16_t forced) { code_ = forced; }

    // Set directly where a stage decides the code itself (the -N0 test).
    void set(std::int16_t code) { code_ = code; }

    std::int16_t code() const { return code_; }

private:
    std::optional<std::int16_t> selector_;
    std::int16_t code_ = 0;
};

}  // namespace vx
