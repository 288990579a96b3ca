// The exit code of a run: the events the stages report, the selector that
// turns one kind of event (or all) into 2, and the rules at the run's end.
#pragma once

#include <cstdint>

namespace vx {

// The events a run reports; the -x value that selects each is its number.
enum class Event : std::int16_t {
    empty_input = 1,      // "empty": no line passed the input range, or -N0 met an empty input
    marker = 2,           // "pP": a -p/-P marker matched a line
    letter_gaps = 3,      // "lL": letter gaps removed characters
    word_gaps = 4,        // "sS": word gaps removed characters
    delimiters = 5,       // "dD": a delimiter pair cut a piece from a line
    unchanged = 6,        // "qrQR": a replacement pass left a line unchanged
    gripped = 7,          // "g": a line was gripped
    mask = 8,             // "m": a mask match counted
    tab = 9,              // "t": -t0 replaced a tab
    trimmed = 10,         // "T": trimming removed characters
    joined = 11,          // "Y": a newline was joined
    absorbed = 12,        // "a": a line reached the -a stage
    each_char = 13,       // "A": a line reached the -A stage
    limit = 14,           // "N": the output limit was reached
    blank_dropped = 15,   // "y": a blank line was dropped by -y0 or -y1
    nongrip_drop = 16,    // "~/cmd": a line was dropped by the non-grip strings
    environment = 17,     // "env(=)": an environment assignment failed
    name_admitted = 18,   // "match via -fF*`": an input name was admitted by the masks
    file_opened = 19,     // "18+truefiles": an admitted input file opened
    grip_drop = 21,       // "!": a line was dropped by the grip selection
};

// Selector 0 selects every event; selector 20 makes the code a line count.
inline constexpr std::int16_t select_all = 0;
inline constexpr std::int16_t select_count = 20;
inline constexpr std::int16_t select_none = -999;

// The run's exit code under construction: 0 at the start of every run.
class ExitCode {
public:
    explicit ExitCode(std::int16_t selector = select_none) : selector_(selector) {}

    // The code becomes 2 when the selector is the event's number or 0.
    void note_event(Event e) {
        if (selects(e)) code_ = 2;
    }
    bool selects(Event e) const { return selector_ == select_all || selector_ == static_cast<std::int16_t>(e); }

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
    std::int16_t selector() const { return selector_; }

private:
    std::int16_t selector_;
    std::int16_t code_ = 0;
};

// The status the calling process sees: the low 8 bits (300 gives 44, -1 255).
inline int process_status(std::int16_t code) { return static_cast<int>(static_cast<std::uint8_t>(code)); }

}  // namespace vx
